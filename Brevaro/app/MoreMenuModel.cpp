/*
 * Builds the menu's rows from a fixed table, dropping the administration row for non-admin users
 * and turning "page:" targets into addresses on the current server. The whole list is rebuilt
 * whenever the user, the server address or the theme changes, since the role, the page addresses
 * and the theme-dependent icon colours all feed into it. External pages open through the link
 * opener, and any exception it throws goes to the store's error handling.
 */
#include "app/MoreMenuModel.h"

#include "store/TorvaneStore.h"
#include "ui/AppColors.h"
#include "ui/Symbols.h"

#include <QColor>

#include <array>

namespace brevaro {
namespace {

// The platform's named colours of the rows' icons.
enum class IconColor { indigo, orange, green, blue, red, purple, teal, gray, secondary };

QColor color(IconColor which)
{
    // Green and secondary come from AppColors and so change with the theme; the other colours are
    // fixed.
    switch (which) {
    case IconColor::indigo: return QColor(0x58, 0x56, 0xd6);
    case IconColor::orange: return QColor(0xff, 0x95, 0x00);
    case IconColor::green: return AppColors::accentGreen();
    case IconColor::blue: return QColor(0x00, 0x7a, 0xff);
    case IconColor::red: return QColor(0xff, 0x3b, 0x30);
    case IconColor::purple: return QColor(0xaf, 0x52, 0xde);
    case IconColor::teal: return QColor(0x30, 0xb0, 0xc7);
    case IconColor::gray: return QColor(0x8e, 0x8e, 0x93);
    case IconColor::secondary: return AppColors::secondaryText();
    }
    // Only reached for a value outside the enum's cases.
    return AppColors::secondaryText();
}

struct Row
{
    const char16_t *section;
    const char16_t *text;
    const char16_t *symbol;
    IconColor iconColor;
    // A screen of the catalog, or a page path of the service ("page:support").
    const char16_t *target;
};

// Rows of one section must stand next to each other, because startsSection is derived by comparing
// each row with the previous one.
constexpr std::array<Row, 16> menuRows{{
    {u"Gesundheit & Training", u"Schlaf", u"bed.double.fill", IconColor::indigo, u"sleep"},
    {u"Gesundheit & Training", u"Ernährung", u"fork.knife", IconColor::orange, u"nutrition"},
    {u"Gesundheit & Training", u"Trainingspläne", u"calendar.badge.clock", IconColor::green, u"training"},
    {u"Gesundheit & Training", u"Story-Abenteuer", u"map.fill", IconColor::orange, u"stories"},
    {u"Gesundheit & Training", u"Workouts & GPS", u"figure.mixed.cardio", IconColor::blue, u"workouts"},
    {u"Daten", u"Messwerte", u"waveform.path.ecg", IconColor::red, u"data-measurements"},
    {u"Daten", u"Mapping & Routing", u"arrow.triangle.branch", IconColor::purple, u"data-routing"},
    {u"Daten", u"Verbindungen", u"link.circle.fill", IconColor::green, u"data-connectors"},
    {u"Konto", u"Profil & Datenschutz", u"person.crop.circle.fill", IconColor::teal, u"profile"},
    {u"Konto", u"Administration", u"gearshape.fill", IconColor::gray, u"admin"},
    {u"Konto", u"Architektur", u"point.3.connected.trianglepath.dotted", IconColor::secondary, u"architecture"},
    {u"Rechtliches & Hilfe", u"Quellen & Methodik", u"book.closed.fill", IconColor::orange, u"sources"},
    {u"Rechtliches & Hilfe", u"Support", u"questionmark.circle.fill", IconColor::blue, u"page:support"},
    {u"Rechtliches & Hilfe", u"Über Brevaro", u"heart.text.square.fill", IconColor::green, u"page:marketing"},
    {u"Rechtliches & Hilfe", u"Datenschutz", u"hand.raised.fill", IconColor::indigo, u"page:datenschutz"},
    {u"Rechtliches & Hilfe", u"Impressum", u"doc.text.fill", IconColor::secondary, u"page:impressum"},
}};

} // namespace

MoreMenuModel::MoreMenuModel(TorvaneStore &store, QString builtInServerAddress, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_builtInServerAddress(std::move(builtInServerAddress))
{
    connect(&store, &TorvaneStore::userChanged, this, &MoreMenuModel::rebuild);
    connect(&store, &TorvaneStore::serverURLChanged, this, &MoreMenuModel::rebuild);
    ThemeChanges::follow(this, [this] { rebuild(); });
    rebuild();
}

bool MoreMenuModel::showsAdministration() const
{
    const auto &user = m_store.user();
    // A user without a role, or with any other role, sees no administration row.
    return user && user->role && *user->role == u"admin";
}

std::vector<MoreMenuRow> MoreMenuModel::rows() const
{
    std::vector<MoreMenuRow> result;
    const QString serverURL = m_store.serverURL();
    for (const Row &row : menuRows) {
        const QString target = QString::fromUtf16(row.target);
        if (target == u"admin" && !showsAdministration())
            continue;
        const bool page = target.startsWith(u"page:");
        const QString section = QString::fromUtf16(row.section);
        // For non-admins the admin row is skipped, so "Architektur" follows "Profil & Datenschutz"
        // without a new header, since both belong to "Konto".
        const bool starts = result.empty() || result.back().section != section;
        // target.mid(5) drops the five characters of "page:", so "page:support" asks for the path
        // "support". Screen rows keep their target and get an empty url.
        result.push_back({section, starts, QString::fromUtf16(row.text), symbolGlyph(row.symbol),
                          color(row.iconColor).name(), page ? QString() : target,
                          page ? pageURL(serverURL, m_builtInServerAddress, target.mid(5)).toString() : QString()});
    }
    return result;
}

QUrl MoreMenuModel::pageURL(const QString &serverURL, const QString &builtInServerAddress, const QString &path)
{
    QString base = serverURL;
    // Slashes are stripped at both ends so that exactly one "/" joins the base and the path.
    while (base.startsWith(u'/'))
        base.remove(0, 1);
    while (base.endsWith(u'/'))
        base.chop(1);
    const QUrl candidate(base + u'/' + path, QUrl::StrictMode);
    // An empty server address gives "/support". That has no scheme or host, so it falls back to
    // the built-in address.
    if (candidate.isValid() && !candidate.scheme().isEmpty() && !candidate.host().isEmpty())
        return candidate;
    QString fallback = builtInServerAddress;
    // The fallback gets a "/" only when it lacks a trailing one.
    if (!fallback.endsWith(u'/'))
        fallback += u'/';
    return QUrl(fallback + path);
}

void MoreMenuModel::openExternal(const QUrl &url)
{
    try {
        openLink(url, m_opener);
    } catch (...) {
        // The exception is passed on unchanged, so the store's own error handling decides what the
        // user sees.
        m_store.handleError(std::current_exception());
    }
}

} // namespace brevaro
