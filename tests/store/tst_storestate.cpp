// The store's start state, its QML view, and the server address rules every client rests on.

#include "support/StoreFixture.h"

#include "api/APIClientRun.h"
#include "model/MeasurementRecords.h"
#include "store/ServerAddress.h"
#include "support/AwaitTask.h"
#include "support/TestMain.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace brevaro::test {

// Checks the store before and after sign-in, its change signals, the session reset, address
// validation and which credentials its API client carries.
class StoreState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A fresh store, not signed in, already has a non-null session generation and the default
    // profile values listed here.
    void startValues()
    {
        StoreFixture f;
        const TorvaneStore &store = *f.store;
        QCOMPARE(store.status(), QStringLiteral("Bereit"));
        QVERIFY(!store.isBusy());
        QVERIFY(!store.blocksInterface());
        QVERIFY(!store.errorMessage());
        QVERIFY(!store.user());
        QCOMPARE(store.profile(), UserProfile{});
        QCOMPARE(store.profile().trainingLevel, QStringLiteral("beginner"));
        QCOMPARE(store.profile().sleepAudioStartTime, QStringLiteral("22:30"));
        QCOMPARE(store.profile().sleepAudioEndTime, QStringLiteral("08:00"));
        QCOMPARE(store.profile().sleepAudioRetentionDays, 7);
        QCOMPARE(store.leaderboardQuery(), (LeaderboardQuery{QStringLiteral("month"), std::nullopt}));
        QCOMPARE(store.pushAuthorization(), PushAuthorizationState::checking);
        QVERIFY(store.activeDataLoads().isEmpty());
        QVERIFY(!store.sessionGeneration().isNull());
    }

    // The view-models read typed fields; the store has no face of its own in QML (no property that
    // could carry a secret or an unchecked record), and a change signal fires only for a change.
    void typedStateOnly()
    {
        StoreFixture f;
        // A property count equal to QObject's own means TorvaneStore declares no Q_PROPERTY of its
        // own.
        QCOMPARE(f.store->metaObject()->propertyCount(), QObject::staticMetaObject.propertyCount());
        QSignalSpy changed(f.store.get(), &TorvaneStore::measurementsChanged);
        Measurement pulse;
        pulse.metric = QStringLiteral("heart_rate");
        pulse.value = 61;
        // The second call passes an equal list and emits nothing; changing the value and the
        // length emits again, making two in all.
        f.store->setMeasurements({pulse});
        f.store->setMeasurements({pulse});
        QCOMPARE(changed.count(), 1);
        pulse.value = 62;
        f.store->setMeasurements({pulse, pulse});
        QCOMPARE(changed.count(), 2);
        QCOMPARE(f.store->measurements().size(), std::size_t(2));

        // Records and plain values notify only when they change, too.
        QSignalSpy statusChanged(f.store.get(), &TorvaneStore::statusChanged);
        QSignalSpy profileChanged(f.store.get(), &TorvaneStore::profileChanged);
        // "Bereit" is already the status, and the profile is set to itself, so neither signal may
        // fire.
        f.store->setStatus(QStringLiteral("Bereit"));
        f.store->setProfile(f.store->profile());
        QCOMPARE(statusChanged.count(), 0);
        QCOMPARE(profileChanged.count(), 0);
        UserProfile profile = f.store->profile();
        profile.goal = QStringLiteral("Marathon");
        f.store->setProfile(profile);
        QCOMPARE(profileChanged.count(), 1);
    }

    // The reset puts the user's state back and leaves the device's alone.
    void sessionResetKeepsDeviceState()
    {
        StoreFixture f;
        TorvaneStore &store = *f.store;
        f.signIn();
        // The features follow the signal; the user it ended is still there to see.
        std::vector<std::optional<QString>> usersAtEnd;
        // The store is the connection's context, and one entry is recorded per emission, so the
        // check below also counts emissions.
        QObject::connect(&store, &TorvaneStore::sessionEnded, &store,
                         [&] { usersAtEnd.push_back(store.currentUserID()); });
        UserProfile profile;
        profile.goal = QStringLiteral("Marathon");
        profile.trainingLevel = QStringLiteral("advanced");
        store.setProfile(profile);
        store.setMeasurements(std::vector<Measurement>(3));
        store.setHealthKitDeviceID(QStringLiteral("device-1"));
        store.setStatus(QStringLiteral("Profil abgeschlossen"));
        store.setSourceRefreshAfterLogin(true);
        // Captured so the reset can be shown to issue a new generation.
        const QUuid generation = store.sessionGeneration();

        store.resetSessionState();

        QVERIFY(!store.user());
        QVERIFY(store.accessToken().isEmpty());
        QVERIFY(store.accessTokenOrigin().isEmpty());
        QVERIFY(store.measurements().empty());
        QCOMPARE(store.profile(), UserProfile{});
        QVERIFY(!store.sourceRefreshAfterLogin());
        QVERIFY(store.sessionGeneration() != generation);
        // Exactly one emission, naming the user that signIn set up.
        QCOMPARE(usersAtEnd, (std::vector<std::optional<QString>>{QStringLiteral("user-1")}));
        // Device state survives.
        QCOMPARE(store.status(), QStringLiteral("Profil abgeschlossen"));
        QCOMPARE(store.healthKitDeviceID(), QStringLiteral("device-1"));
        // The reset leaves the server address on the built-in value.
        QCOMPARE(store.serverURL(), store.builtInServerAddress());
    }

    // An address stored by an earlier run is overwritten on restart, both in the settings and in
    // the store.
    void everyStartWritesTheBuiltInAddress()
    {
        StoreFixture f;
        f.settings->setValue(QStringLiteral("serverURL"), QStringLiteral("https://elsewhere.example"));
        f.restart();
        QCOMPARE(f.settings->value(QStringLiteral("serverURL")).toString(), f.store->builtInServerAddress());
        QCOMPARE(f.store->serverURL(), f.store->builtInServerAddress());
    }

    // Surrounding blanks, a trailing slash and letter case are normalised away; an explicit :443
    // is accepted and kept in the text; any other port, scheme, path, query, fragment, user part
    // or host is rejected, as are text without a scheme and empty text.
    void serverAddressValidation_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("accepted"); // empty: rejected
        const QString builtIn = QStringLiteral("https://brevaro.example");
        QTest::newRow("blanks, line break, slash") << " \t https://brevaro.example/\n" << builtIn;
        QTest::newRow("capitals") << "HTTPS://Brevaro.EXAMPLE" << builtIn;
        QTest::newRow("default port written out") << "https://brevaro.example:443" << "https://brevaro.example:443";
        QTest::newRow("other port") << "https://brevaro.example:8443" << "";
        QTest::newRow("http") << "http://brevaro.example" << "";
        QTest::newRow("path") << "https://brevaro.example/api" << "";
        QTest::newRow("query") << "https://brevaro.example/?a=1" << "";
        QTest::newRow("fragment") << "https://brevaro.example#top" << "";
        QTest::newRow("user") << "https://erika@brevaro.example" << "";
        QTest::newRow("no scheme") << "brevaro.example" << "";
        QTest::newRow("other host") << "https://other.example" << "";
        QTest::newRow("empty") << "" << "";
    }
    void serverAddressValidation()
    {
        QFETCH(QString, text);
        QFETCH(QString, accepted);
        // Set before the store is constructed, so its built-in address comes from the environment.
        qputenv("BREVARO_SERVER_URL", "https://brevaro.example");
        QTemporaryDir dir;
        QSettings settings(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
        TorvaneStore store(&settings);
        QCOMPARE(store.builtInServerAddress(), QStringLiteral("https://brevaro.example"));
        if (accepted.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(InvalidServerURLError, store.validatedServerURL(text));
            // The ordinary client still talks to the built-in server.
            store.setServerURL(text);
            QCOMPARE(store.apiClient().baseURL, QUrl(QStringLiteral("https://brevaro.example")));
        } else {
            const QUrl url = store.validatedServerURL(text);
            QCOMPARE(url.toString(), accepted);
            QCOMPARE(MobileLoginTransaction::normalizedOrigin(url), QStringLiteral("https://brevaro.example"));
        }
    }

    // The session token goes only to the origin it was issued for.
    void tokenOnlyToItsOrigin_data()
    {
        QTest::addColumn<bool>("sameOrigin");
        QTest::addColumn<QByteArray>("authorization");
        QTest::newRow("issued here") << true << QByteArray("Bearer tok-1");
        QTest::newRow("issued elsewhere") << false << QByteArray();
    }
    // The token is re-stored with an origin other than the fake server's, and the request must
    // then go out with no Authorization header.
    void tokenOnlyToItsOrigin()
    {
        QFETCH(bool, sameOrigin);
        QFETCH(QByteArray, authorization);
        StoreFixture f;
        f.signIn();
        if (!sameOrigin)
            f.store->setAccessToken(f.store->accessToken(), QStringLiteral("https://brevaro.example"));
        f.server.on("GET", QStringLiteral("api/v1/routes"), FakeAnswer::json(200, "[]"));
        awaitTask(f.store->apiClient().fetchArray<DataRoute>(QStringLiteral("api/v1/routes")));
        QCOMPARE(f.server.requests().size(), std::size_t(1));
        QCOMPARE(f.server.requests().front().header("Authorization"), authorization);
    }

    void renewalOnlyWithEverythingItNeeds_data()
    {
        QTest::addColumn<bool>("demo");
        QTest::addColumn<QString>("sessionUser");
        QTest::addColumn<QString>("bridgeToken");
        QTest::addColumn<QString>("deviceID");
        QTest::addColumn<bool>("renews");
        QTest::newRow("all present") << false << "user-1" << "bridge" << "device" << true;
        QTest::newRow("demo") << true << "user-1" << "bridge" << "device" << false;
        QTest::newRow("no session user") << false << "" << "bridge" << "device" << false;
        QTest::newRow("no bridge token") << false << "user-1" << "" << "device" << false;
        QTest::newRow("no device id") << false << "user-1" << "bridge" << "" << false;
    }
    // The client gets a refresh function only outside a demo and when the session user, bridge
    // token and device id are all non-empty; the device id is passed through on every row.
    void renewalOnlyWithEverythingItNeeds()
    {
        QFETCH(bool, demo);
        QFETCH(QString, sessionUser);
        QFETCH(QString, bridgeToken);
        QFETCH(QString, deviceID);
        QFETCH(bool, renews);
        StoreFixture f;
        // The fixed "renewed" result shows that the client's refresh function calls through to
        // this hook.
        f.sessionHooks().renewAccessToken = []() -> QCoro::Task<QString> {
            co_return QStringLiteral("renewed");
        };
        f.store->setIsDemoSession(demo);
        f.store->setSessionUserID(sessionUser);
        f.sessionHooks().bridgeToken = bridgeToken;
        f.store->setHealthKitDeviceID(deviceID);
        const APIClient client = f.store->apiClient();
        // Converting the std::function to bool tests only whether a refresh function was set.
        QCOMPARE(bool(client.refreshAccessToken), renews);
        QCOMPARE(client.deviceID, deviceID);
        if (renews)
            QCOMPARE(awaitTask(client.refreshAccessToken()), QStringLiteral("renewed"));
    }
};

BREVARO_TEST_GUILESS_MAIN(StoreState)

} // namespace brevaro::test

#include "tst_storestate.moc"
