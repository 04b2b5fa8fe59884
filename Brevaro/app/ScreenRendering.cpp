#include "app/ScreenRendering.h"

#include "app/ScreenCatalog.h"
#include "async/PendingAnswers.h"
#include "healthkit/HealthKitCatalog.h"
#include "platform/healthstore/HealthStore.h"
#include "platform/healthstore/permission/HealthPermissionModel.h"
#include "store/TorvaneStore.h"
#include "ui/AppColors.h"
#include "ui/AppStyle.h"
#include "ui/ComponentRenderer.h"
#include "ui/ScreenChecks.h"

#include <QCoreApplication>
#include <QImage>
#include <QMetaMethod>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <chrono>
#include <functional>
#include <utility>

namespace brevaro {
namespace {

const QString appPrefix = QStringLiteral("qrc:/qt/qml/Brevaro/App/");
const QString dashboardPrefix = QStringLiteral("qrc:/qt/qml/Brevaro/Dashboard/");
const QString storiesPrefix = QStringLiteral("qrc:/qt/qml/Brevaro/Stories/");
const QString communityPrefix = QStringLiteral("qrc:/qt/qml/Brevaro/Community/");

// Layers of the window that are no screen of the catalog, and their files.
const QList<QPair<QString, QString>> layers{
    {QStringLiteral("splash"), QStringLiteral("SplashView.qml")},
    {QStringLiteral("shield"), QStringLiteral("PrivacyShield.qml")},
    {QStringLiteral("login"), QStringLiteral("LoginView.qml")},
    {QStringLiteral("consent"), QStringLiteral("ConsentPrompt.qml")},
    {QStringLiteral("tabs"), QStringLiteral("MainTabView.qml")},
    {QStringLiteral("health-access"), QStringLiteral("HealthPermissionHost.qml")},
};

// A screen that another one opens: which catalog screen, the call on its view-model that opens
// it ("connectors.openGarminLogin" calls a method of a property), the property path of the opened
// view-model and the file showing it (both empty: the opening screen itself, now with its sheet).
struct DetailRoute
{
    QString name;
    QString screen;
    QString call;
    QVariant argument;
    QString model;
    QString component;
    QString modelProperty;
    int height;
    // The demo data fills a list of it (see ScreenEntry::demoRows).
    bool demoRows = false;
    // Once drawn, the call on the opening screen's view-model that picks a point of a chart at an x
    // position, so that its tooltip shows, and the chart it waits for (its size set by the view).
    QString pick;
    qreal pickAt = 0;
};

const QList<DetailRoute> detailRoutes{
    {QStringLiteral("metric-detail"), QStringLiteral("dashboard"), QStringLiteral("openDetail"),
     QStringLiteral("steps"), QStringLiteral("detail"), dashboardPrefix + QStringLiteral("MetricDetailView.qml"),
     QStringLiteral("model"), 1500, true},
    // With a value picked near the chart's end, where its tooltip meets the axis labels.
    {QStringLiteral("metric-sheet"), QStringLiteral("dashboard"), QStringLiteral("openDetail"),
     QStringLiteral("steps"), {}, {}, {}, 844, false, QStringLiteral("detail.chart.selectAt"), 330},
    {QStringLiteral("workout-detail"), QStringLiteral("workouts"), QStringLiteral("openWorkout"), 0,
     QStringLiteral("detail"), dashboardPrefix + QStringLiteral("WorkoutDetailView.qml"), QStringLiteral("model"), 1600, true},
    {QStringLiteral("track-map"), QStringLiteral("workouts"), QStringLiteral("openWorkout"), 0,
     QStringLiteral("detail.map"), dashboardPrefix + QStringLiteral("WorkoutMap.qml"), QStringLiteral("track"), 600, true},
    {QStringLiteral("story-journey"), QStringLiteral("stories"), QStringLiteral("openJourney"), 0, {},
     storiesPrefix + QStringLiteral("StoryJourneyView.qml"), QStringLiteral("model"), 0, true},
    {QStringLiteral("story-map"), QStringLiteral("stories"), QStringLiteral("openJourney"), 1, {},
     storiesPrefix + QStringLiteral("StoryJourneyMapView.qml"), QStringLiteral("model"), 0, true},
    {QStringLiteral("group-detail"), QStringLiteral("community"), QStringLiteral("openGroup"),
     QStringLiteral("grp-elbufer"), QStringLiteral("groupDetail"), communityPrefix + QStringLiteral("GroupDetailView.qml"),
     QStringLiteral("model"), 1200, true},
    {QStringLiteral("overview-alert-sheet"), QStringLiteral("dashboard"), QStringLiteral("riskBanner.acknowledge"), 0,
     {}, {}, {}, 844},
    {QStringLiteral("nutrition-sheet"), QStringLiteral("nutrition"), QStringLiteral("openEntry"), {}, {}, {}, {}, 844},
    {QStringLiteral("garmin-sheet"), QStringLiteral("data-connectors"), QStringLiteral("connectors.openGarminLogin"), {},
     {}, {}, {}, 844},
    // The demo's running plan.
    {QStringLiteral("plan-adjustment-sheet"), QStringLiteral("training"), QStringLiteral("openAdjustment"),
     QStringLiteral("plan-8"), {}, {}, {}, 844},
};

// Runs the event loop until `done` holds or the time is up.
bool waitFor(const std::function<bool()> &done, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    return processEventsUntil(done, limit);
}

// The object at a property path ("detail.map") below `root`; null when a step is missing.
QObject *objectAt(QObject *root, const QString &path)
{
    QObject *object = root;
    for (const QString &step : path.split(u'.', Qt::SkipEmptyParts)) {
        if (!object)
            return nullptr;
        object = object->property(step.toLatin1().constData()).value<QObject *>();
    }
    return object;
}

// Calls "path.method" with at most one argument, converted to the method's parameter type.
std::optional<QString> invoke(QObject *root, const QString &call, const QVariant &argument)
{
    const qsizetype dot = call.lastIndexOf(u'.');
    QObject *target = dot < 0 ? root : objectAt(root, call.left(dot));
    const QByteArray name = call.mid(dot + 1).toLatin1();
    if (!target)
        return QStringLiteral("Kein Objekt für %1").arg(call);
    const QMetaObject *meta = target->metaObject();
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.name() != name || method.parameterCount() != (argument.isValid() ? 1 : 0))
            continue;
        bool ok = false;
        if (argument.isValid()) {
            QVariant value = argument;
            if (!value.convert(method.parameterMetaType(0)))
                return QStringLiteral("%1 nimmt diesen Wert nicht an").arg(call);
            ok = method.invoke(target, Qt::DirectConnection, QGenericArgument(value.typeName(), value.constData()));
        } else {
            ok = method.invoke(target, Qt::DirectConnection);
        }
        return ok ? std::nullopt : std::optional(QStringLiteral("%1 ließ sich nicht aufrufen").arg(call));
    }
    return QStringLiteral("%1 gibt es nicht").arg(call);
}

// The store's loads and the view-model's own (`loading`, `loaded`) have ended, and so has what a
// part of the screen asked a worker thread when it was made.
bool settled(const TorvaneStore &store, const QObject *model)
{
    if (!store.activeDataLoads().isEmpty() || store.isBusy() || store.isRefreshing() || pendingAnswers() > 0)
        return false;
    if (!model)
        return true;
    const QVariant loading = model->property("loading");
    const QVariant loaded = model->property("loaded");
    return !(loading.isValid() && loading.toBool()) && !(loaded.isValid() && !loaded.toBool());
}

void collectItems(QQuickItem *item, QList<QQuickItem *> &items)
{
    items << item;
    for (QQuickItem *child : item->childItems())
        collectItems(child, items);
}

// The popups a user can open from what is shown: menus, dialogs, questions, a combo box's list.
void collectPopups(QQuickItem *item, QList<QObject *> &popups)
{
    if (!item->isVisible())
        return;
    QObjectList owned = item->children();
    if (item->inherits("QQuickComboBox"))
        owned << item->property("popup").value<QObject *>();
    for (QObject *object : std::as_const(owned)) {
        if (object && object->inherits("QQuickPopup") && !popups.contains(object))
            popups << object;
    }
    for (QQuickItem *child : item->childItems())
        collectPopups(child, popups);
}

// The checks of a drawn screen, on `root` and everything it holds.
std::optional<QString> checkLook(QQuickItem &root)
{
    for (const auto check : {textsFit, textsReadable, surfacesFollowTheme, noShortcutMarks, disabledLookDisabled}) {
        if (auto fault = check(root))
            return fault;
    }
    return std::nullopt;
}

// Draws the window once: a popup's layouts settle their size while its first frame is prepared.
void settle(QQuickItem &shown)
{
    shown.window()->grabWindow();
    QCoreApplication::processEvents();
}

// Opens each popup the screen holds, one at a time, and checks what it shows: a menu's entries are
// drawn only while it is open.
std::optional<QString> checkPopups(QQuickItem &window)
{
    QList<QObject *> popups;
    collectPopups(&window, popups);
    for (QObject *popup : std::as_const(popups)) {
        if (popup->property("opened").toBool())
            continue;
        QMetaObject::invokeMethod(popup, "open");
        const bool opened = waitFor([popup] { return popup->property("opened").toBool(); }, std::chrono::seconds(5));
        auto *content = popup->property("contentItem").value<QQuickItem *>();
        QQuickItem *shown = content ? content->parentItem() : nullptr;
        std::optional<QString> fault;
        if (!opened || !shown) {
            fault = QStringLiteral("ein Aufklappfenster ließ sich nicht öffnen");
        } else {
            settle(*shown);
            if (auto problem = checkLook(*shown))
                fault = QStringLiteral("im Aufklappfenster %1").arg(*problem);
        }
        QMetaObject::invokeMethod(popup, "close");
        waitFor([popup] { return !popup->property("visible").toBool(); }, std::chrono::seconds(5));
        if (fault)
            return fault;
    }
    return std::nullopt;
}

// What a screen must show: no placeholder, and rows where the demo data has them.
std::optional<QString> checkContent(QQuickItem &root, const QString &screen, bool requireRows)
{
    QList<QQuickItem *> items;
    collectItems(&root, items);
    bool rows = false;
    for (QQuickItem *item : std::as_const(items)) {
        if (QString::fromLatin1(item->metaObject()->className()).startsWith(u"PlaceholderScreen"))
            return QStringLiteral("„%1“ ist noch ein Platzhalter.").arg(screen);
        const bool list = item->inherits("QQuickRepeater") || item->inherits("QQuickItemView");
        rows = rows || (list && item->property("count").toInt() > 0);
    }
    if (requireRows && !rows)
        return QStringLiteral("„%1“ zeigt keine Zeile, obwohl die Demo-Daten welche haben.").arg(screen);
    // The whole window: sheets and dialogs open in its overlay, beside the screen's item.
    QQuickItem &window = root.window() ? *root.window()->contentItem() : root;
    auto fault = checkLook(window);
    if (!fault)
        fault = checkPopups(window);
    return fault ? std::optional(QStringLiteral("„%1“: %2").arg(screen, *fault)) : std::nullopt;
}

} // namespace

QStringList screenshotScreens(bool onlyWithDemoRows)
{
    QStringList screens;
    if (!onlyWithDemoRows) {
        for (const auto &[name, file] : layers)
            screens << name;
    }
    for (const ScreenEntry &entry : screenEntries()) {
        if (entry.demoRows || !onlyWithDemoRows)
            screens << QString::fromUtf16(entry.id);
    }
    for (const DetailRoute &route : detailRoutes) {
        if (route.demoRows || !onlyWithDemoRows)
            screens << route.name;
    }
    return screens;
}

std::optional<QString> renderScreen(QQmlEngine &engine, const TorvaneStore &store, const Screenshot &shot,
                                    HealthPermissionModel *accessPage)
{
    if (!shot.theme.isEmpty())
        applyColorTheme(AppColors::resolveTheme(shot.theme));
    ComponentRendering rendering;
    rendering.size = QSize(390, 844);
    rendering.margin = 0;
    rendering.check = [&shot](QQuickItem &root) { return checkContent(root, shot.screen, shot.requireRows); };
    for (const auto &[name, layerFile] : layers) {
        if (name != shot.screen)
            continue;
        if (name == u"health-access") {
            // The bridge's request as a new user meets it: nothing decided yet.
            if (!accessPage)
                return QStringLiteral("Ohne Gesundheitsdatenspeicher gibt es keine Zugriffsseite.");
            HealthStore &health = accessPage->store();
            health.requestAuthorization(healthKitShareTypes(health.types()), healthKitReadTypes(health.types()),
                                        [](bool, std::optional<HealthStoreError>) {});
            if (!waitFor([accessPage] { return accessPage->isActive(); }))
                return QStringLiteral("Die Zugriffsseite hat keine Anfrage bekommen.");
        }
        rendering.component = QUrl(appPrefix + layerFile);
        return renderComponentToPng(engine, rendering, shot.file);
    }
    if (findScreen(shot.screen)) {
        rendering.component = QUrl(appPrefix + QStringLiteral("ScreenHost.qml"));
        rendering.properties.insert(QStringLiteral("screenId"), shot.screen);
        // The screen's view-model loads once it exists: draw when its loads have ended.
        rendering.ready = [&store] { return waitFor([&store] { return settled(store, nullptr); }); };
        return renderComponentToPng(engine, rendering, shot.file);
    }

    const auto route = std::find_if(detailRoutes.cbegin(), detailRoutes.cend(),
                                    [&shot](const DetailRoute &r) { return r.name == shot.screen; });
    if (route == detailRoutes.cend())
        return QStringLiteral("Unbekannter Bildschirm: %1 (--list-screens nennt alle)").arg(shot.screen);
    QObject owner;
    QObject *screenModel = ScreenCatalog::initialProperties(route->screen, &owner)
                               .value(QStringLiteral("model")).value<QObject *>();
    if (!screenModel)
        return QStringLiteral("„%1“ hat kein Modell.").arg(route->screen);
    if (!waitFor([&] { return settled(store, screenModel); }))
        return QStringLiteral("„%1“ ist nicht fertig geladen.").arg(route->screen);
    if (const auto error = invoke(screenModel, route->call, route->argument))
        return QStringLiteral("„%1“ ließ sich nicht öffnen: %2").arg(shot.screen, *error);
    QObject *model = route->model.isEmpty() ? screenModel : objectAt(screenModel, route->model);
    if (!model)
        return QStringLiteral("„%1“ hat nichts geöffnet (keine Demo-Daten dafür?).").arg(shot.screen);
    // A part of an opened screen ("detail.map") is drawn once the screen that fills it has loaded.
    const auto pathSettled = [&] {
        QString path;
        for (const QString &step : route->model.split(u'.', Qt::SkipEmptyParts)) {
            path += (path.isEmpty() ? QString() : QStringLiteral(".")) + step;
            if (!settled(store, objectAt(screenModel, path)))
                return false;
        }
        return settled(store, model);
    };
    if (!waitFor(pathSettled))
        return QStringLiteral("„%1“ ist nicht fertig geladen.").arg(shot.screen);
    rendering.component = QUrl(route->component.isEmpty() ? ScreenCatalog::source(route->screen).toString()
                                                          : route->component);
    rendering.properties.insert(route->modelProperty.isEmpty() ? QStringLiteral("model") : route->modelProperty,
                                QVariant::fromValue(model));
    rendering.size.setHeight(route->height);
    // What the view starts when it is made ends before it is drawn, as on a screen of the catalog.
    rendering.ready = [&] {
        if (!waitFor([&] { return settled(store, model); }))
            return false;
        if (route->pick.isEmpty())
            return true;
        const QString chartPath = route->pick.left(route->pick.lastIndexOf(u'.'));
        const auto laidOut = [&] {
            const QObject *chart = objectAt(screenModel, chartPath);
            return chart && !chart->property("size").toSizeF().isEmpty();
        };
        return waitFor(laidOut) && !invoke(screenModel, route->pick, route->pickAt)
            && waitFor([&] { return objectAt(screenModel, chartPath)->property("hasSelection").toBool(); });
    };
    return renderComponentToPng(engine, rendering, shot.file);
}

} // namespace brevaro
