#pragma once

// The whole app in its window against the demo server, as the program runs it: the app object, the
// window's QML and a demo server of its own on a loopback port.

#include "app/AppShell.h"
#include "app/BrevaroApp.h"
#include "app/LoginViewModel.h"
#include "app/ProgramIdentity.h"
#include "app/RootViewModel.h"
#include "app/SplashController.h"
#include "demo-server/DemoBackend.h"
#include "demo-server/DemoHttpServer.h"
#include "store/TorvaneStore.h"
#include "support/ShownScreen.h"

#include <QFile>
#include <QMetaMethod>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

namespace brevaro::test {

// Generous: under the sanitizers on one loaded core every step takes many times its usual time.
inline constexpr int stepLimitMs = 120000;

// A QML type's items are of a class named after its file.
inline bool showsType(QQuickItem *from, const char *type)
{
    if (!from)
        return false;
    if (QString::fromLatin1(from->metaObject()->className()).startsWith(QLatin1String(type)))
        return true;
    const auto children = from->childItems();
    return std::any_of(children.begin(), children.end(), [type](QQuickItem *child) { return showsType(child, type); });
}

inline QQuickItem *itemNamed(QQuickItem *from, const QString &name)
{
    return from ? ShownScreen::find(from, name) : nullptr;
}

// Calls a method of a view-model (what a screen opens): "openGroup", or "connectors.openGarminLogin"
// for a method of a property; false when it has no such method.
inline bool callOn(QObject *model, const char *call, const QVariant &argument = {})
{
    const QList<QByteArray> steps = QByteArray(call).split('.');
    for (qsizetype i = 0; model && i + 1 < steps.size(); ++i)
        model = qvariant_cast<QObject *>(model->property(steps[i].constData()));
    if (!model)
        return false;
    const QMetaObject *meta = model->metaObject();
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.name() != steps.last() || method.parameterCount() != (argument.isValid() ? 1 : 0))
            continue;
        if (!argument.isValid())
            return method.invoke(model, Qt::DirectConnection);
        QVariant value = argument;
        if (!value.convert(method.parameterMetaType(0)))
            return false;
        return method.invoke(model, Qt::DirectConnection, QGenericArgument(value.typeName(), value.constData()));
    }
    return false;
}

// The program's identity, no watch link, and settings, data and caches that begin empty in `home`:
// a first start.
inline void startFirstTimeIn(const QTemporaryDir &home)
{
    identifyProgram(QStringLiteral("Brevaro"));
    qputenv("BREVARO_WATCH", "off");
    for (const char *folder : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(folder, QFile::encodeName(home.filePath(QString::fromLatin1(folder))));
}

class WholeApp
{
public:
    WholeApp()
    {
        server.listenOnLoopback();
        qputenv("BREVARO_SERVER_URL", server.baseUrl().toString().toUtf8());
        app = std::make_unique<BrevaroApp>();
        engine = std::make_unique<QQmlApplicationEngine>();
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        shell().splash()->awaitFirstFrame(*engine);
        app->startWhenDrawn();
        engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Brevaro/App/Main.qml")));
        shell().start();
    }
    ~WholeApp()
    {
        // The window before the app object, as in the program.
        engine.reset();
        app.reset();
    }

    AppShell &shell() { return app->shell(); }
    TorvaneStore &store() { return app->store(); }
    QQuickWindow *window() const
    {
        const auto roots = engine->rootObjects();
        return roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.first());
    }
    QQuickItem *item(const QString &name) const
    {
        QQuickWindow *shown = window();
        return shown ? itemNamed(shown->contentItem(), name) : nullptr;
    }

    // Signs in to the demo account with its password on the sign-in screen; true once signed in
    // and the first loads have ended.
    bool signIn()
    {
        LoginViewModel *login = shell().login();
        if (!QTest::qWaitFor([&] { return window() && showsType(window()->contentItem(), "LoginView") && !login->busy(); },
                             stepLimitMs))
            return false;
        login->setEmail(QStringLiteral("demo@brevaro.example"));
        login->setPassword(QStringLiteral("brevaro-demo"));
        login->submitPassword();
        return QTest::qWaitFor([&] { return shell().root()->signedIn(); }, stepLimitMs)
               && QTest::qWaitFor([&] { return settled(); }, stepLimitMs);
    }

    // The store's loads have ended, no error waits for its OK and no consent or health-access page
    // for its answer (each answered as the user would, access allowed for every type, unless
    // `answersHealthAccess` is false).
    bool settled()
    {
        if (shell().root()->alertKind() == u"error")
            shell().root()->acknowledgeError();
        if (!shell().root()->promptId().isEmpty())
            shell().root()->decide(true);
        if (answersHealthAccess && shell().showsHealthPermission()) {
            shell().healthPermission()->setAllAllowed(true);
            shell().healthPermission()->confirm();
        }
        return store().activeDataLoads().isEmpty() && !store().isBusy() && !store().isRefreshing();
    }

    // The view-model of the screen on top of a tab's stack, once its page is made.
    QObject *shownModel(const QString &tab) const
    {
        QQuickItem *stack = item(QStringLiteral("stack-") + tab);
        if (!stack)
            return nullptr;
        auto *top = qvariant_cast<QQuickItem *>(stack->property("currentItem"));
        QQuickItem *content = itemNamed(top, QStringLiteral("screenContent"));
        if (!content || content->property("status").toInt() != 1) // Loader.Ready
            return nullptr;
        auto *page = qvariant_cast<QObject *>(content->property("item"));
        return page ? qvariant_cast<QObject *>(page->property("model")) : nullptr;
    }

    bool answersHealthAccess = true;
    demo::DemoBackend backend{demo::DemoOptions{}};
    demo::DemoHttpServer server{backend};
    std::unique_ptr<BrevaroApp> app;
    std::unique_ptr<QQmlApplicationEngine> engine;
};

} // namespace brevaro::test
