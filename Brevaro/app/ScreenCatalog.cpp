/*
 * Holds the fixed table of screens and answers QML's questions about it. findScreen scans the
 * table linearly by id, and screen, source, screenIds and initialProperties read the entry it
 * finds. View-model factories live in a separate hash filled through setModelFactory, so
 * initialProperties yields a model only for an id whose factory was set before the screen loads.
 * An empty component marks a placeholder: source then points at the placeholder file, and
 * initialProperties hands it just the title.
 */
#include "app/ScreenCatalog.h"

#include "model/TextLiterals.h"

#include <QHash>

#include <array>

namespace brevaro {
namespace {

// The order here is the order that screenEntries and screenIds report. Ids must be unique, since
// findScreen returns the first match. An entry without a fifth field gets an empty section.
constexpr std::array<ScreenEntry, 17> entries{{
    {u"dashboard", u"Übersicht", u"qrc:/qt/qml/Brevaro/Dashboard/DashboardView.qml", true},
    {u"coach", u"Health Coach", u"qrc:/qt/qml/Brevaro/Coach/CoachView.qml", true},
    {u"fitness", u"Fitness & Ranglisten", u"qrc:/qt/qml/Brevaro/Community/FitnessView.qml", true},
    {u"community", u"Community", u"qrc:/qt/qml/Brevaro/Community/CommunityView.qml", true},
    {u"more", u"Mehr", u"qrc:/qt/qml/Brevaro/App/MoreView.qml", true},
    {u"sleep", u"Schlaf", u"qrc:/qt/qml/Brevaro/Sleep/SleepView.qml", true},
    {u"training", u"Training", u"qrc:/qt/qml/Brevaro/Training/TrainingView.qml", true},
    {u"stories", u"Story-Abenteuer", u"qrc:/qt/qml/Brevaro/Stories/StoryAdventuresView.qml", true},
    {u"nutrition", u"Ernährung", u"qrc:/qt/qml/Brevaro/Nutrition/NutritionView.qml", true},
    {u"workouts", u"Workouts & GPS", u"qrc:/qt/qml/Brevaro/Dashboard/WorkoutsView.qml", true},
    {u"data-measurements", u"Messwerte", u"qrc:/qt/qml/Brevaro/Dashboard/DataView.qml", true, u"measurements"},
    {u"data-routing", u"Mapping & Routing", u"qrc:/qt/qml/Brevaro/Dashboard/DataView.qml", false, u"routing"},
    {u"data-connectors", u"Verbindungen", u"qrc:/qt/qml/Brevaro/Dashboard/DataView.qml", true, u"connectors"},
    {u"profile", u"Profil & Datenschutz", u"qrc:/qt/qml/Brevaro/Profile/ProfileView.qml", true},
    {u"admin", u"Administration", u"qrc:/qt/qml/Brevaro/Profile/AdminView.qml", true},
    {u"architecture", u"Architektur", u"qrc:/qt/qml/Brevaro/App/ArchitectureView.qml"},
    {u"sources", u"Quellen & Methodik", u"qrc:/qt/qml/Brevaro/App/MedicalSourcesView.qml"},
}};

} // namespace

std::span<const ScreenEntry> screenEntries()
{
    return entries;
}

const ScreenEntry *findScreen(QStringView id)
{
    for (const ScreenEntry &entry : entries) {
        if (id == QStringView(entry.id))
            return &entry;
    }
    return nullptr;
}

QVariantMap ScreenCatalog::screen(const QString &id)
{
    const ScreenEntry *entry = findScreen(id);
    if (!entry)
        return {};
    return {{QStringLiteral("id"), text(entry->id)},
            {QStringLiteral("title"), text(entry->title)},
            {QStringLiteral("component"), text(entry->component)},
            {QStringLiteral("section"), text(entry->section)}};
}

QUrl ScreenCatalog::source(const QString &id)
{
    const ScreenEntry *entry = findScreen(id);
    // Unknown ids fall through to the placeholder file as well, so a host always gets a loadable
    // URL.
    if (entry && entry->component[0] != u'\0')
        return QUrl(text(entry->component));
    return QUrl(QStringLiteral("qrc:/qt/qml/Brevaro/App/PlaceholderScreen.qml"));
}

// A function-local static exists on first use, whichever caller comes first. insert replaces an
// earlier factory for the same id.
static QHash<QString, ScreenCatalog::ModelFactory> &modelFactories()
{
    static QHash<QString, ScreenCatalog::ModelFactory> factories;
    return factories;
}

void ScreenCatalog::setModelFactory(const QString &id, ModelFactory factory)
{
    modelFactories().insert(id, std::move(factory));
}

QVariantMap ScreenCatalog::initialProperties(const QString &id, QObject *owner)
{
    const ScreenEntry *entry = findScreen(id);
    // An unknown id gets an empty title; a placeholder gets its entry's title.
    if (!entry || entry->component[0] == u'\0')
        return {{QStringLiteral("title"), entry ? text(entry->title) : QString()}};
    const auto factory = modelFactories().constFind(id);
    // A real screen with no registered factory gets an empty map, so no model is passed.
    if (factory == modelFactories().cend())
        return {};
    // The factory receives the entry's section: "data-measurements" passes "measurements", while
    // "dashboard" passes an empty string.
    return {{QStringLiteral("model"), QVariant::fromValue((*factory)(text(entry->section), owner))}};
}

QStringList ScreenCatalog::screenIds()
{
    QStringList ids;
    for (const ScreenEntry &entry : entries)
        ids << text(entry.id);
    return ids;
}

} // namespace brevaro
