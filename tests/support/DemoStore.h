#pragma once

#include "api/InMemoryKeychain.h"
#include "model/Iso8601.h"
#include "model/WallClock.h"
#include "store/TorvaneStore.h"
#include "support/AwaitTask.h"

#include "demo-server/DemoBackend.h"
#include "demo-server/DemoHttpServer.h"

#include <QDateTime>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

namespace brevaro::test {

// Signs the store in with a session the demo server opened, as a sign-in in the app ends.
inline void takeSession(TorvaneStore &store, const MobileExchangeResponse &session)
{
    store.setUser(session.user);
    store.setAccessToken(session.accessToken, store.builtInServerAddress());
    store.setSessionUserID(session.user.id);
}

// A store signed in to the demo account (or the second account, without administration) of an
// in-process demo server on loopback, refreshed once (unless told not to, as right after the
// app's start): the screens see the demo data exactly as the app would, at a fixed time.
class DemoStore
{
public:
    enum class Account { demo, member };

    explicit DemoStore(bool refreshed = true, Account account = Account::demo)
        : backend(options())
        , server(backend)
    {
        server.listenOnLoopback();
        qputenv("BREVARO_SERVER_URL", server.baseUrl().toString().toUtf8());
        settings = std::make_unique<QSettings>(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        store = std::make_unique<TorvaneStore>(settings.get(), std::make_shared<InMemoryKeychain>());
        backend.requestArrived = [this](const demo::HttpRequest &request) {
            requests << QString::fromLatin1(request.method) + u' ' + request.path;
        };
        const auto &data = backend.dataset();
        takeSession(*store, backend.openSession(false, account == Account::member ? data.member.id : data.user.id));
        if (refreshed)
            awaitTask(store->refreshData(), std::chrono::seconds(30));
    }

    static QTimeZone zone() { return QTimeZone("Europe/Berlin"); }
    static Timestamp now() { return fromQDateTime(QDateTime(QDate(2026, 12, 12), QTime(17, 40), zone())); }
    static WallClock clock() { return WallClock::fixed(now(), zone()); }

    // Until every load the screens started has answered.
    bool settled() const { return store->activeDataLoads().isEmpty() && !store->isBusy(); }

    QTemporaryDir dir;
    demo::DemoBackend backend;
    demo::DemoHttpServer server;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<TorvaneStore> store;
    // "METHOD path" of every request the server saw, in order.
    QStringList requests;

private:
    static demo::DemoOptions options()
    {
        demo::DemoOptions options;
        options.now = now();
        return options;
    }
};

} // namespace brevaro::test
