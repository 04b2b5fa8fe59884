// The server address rules: only the built-in server, and plain http only to this machine, so that
// tokens and passwords never cross the network in clear text.

#include "store/ServerAddress.h"
#include "store/TorvaneStore.h"
#include "support/TestMain.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace brevaro {

class ServerAddressTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { qunsetenv("BREVARO_SERVER_URL"); }

    void plainHttpOnlyToThisMachine_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("origin"); // empty: refused as invalid

        QTest::newRow("https") << "https://brevaro.example" << "https://brevaro.example";
        QTest::newRow("127.0.0.1 with port") << "http://127.0.0.1:8080/" << "http://127.0.0.1:8080";
        QTest::newRow("elsewhere in 127/8") << "http://127.45.6.7:9000" << "http://127.45.6.7:9000";
        QTest::newRow("::1") << "http://[::1]:8080" << "http://[::1]:8080";
        QTest::newRow("localhost") << "http://localhost:3000" << "http://localhost:3000";
        QTest::newRow("LOCALHOST") << "http://LOCALHOST:3000" << "http://localhost:3000";
        QTest::newRow("local network") << "http://192.168.1.10:8080" << "";
        QTest::newRow("named host") << "http://brevaro.example" << "";
        QTest::newRow("loopback-looking name") << "http://127.0.0.1.brevaro.example" << "";
        QTest::newRow("localhost as a subdomain") << "http://localhost.brevaro.example" << "";
        QTest::newRow("other scheme") << "ftp://127.0.0.1" << "";
    }

    // The address is configured through the environment, as for the demo server and the tests, and
    // the same text is then entered as the server address.
    void plainHttpOnlyToThisMachine()
    {
        QFETCH(QString, address);
        QFETCH(QString, origin);
        qputenv("BREVARO_SERVER_URL", address.toUtf8());
        const QString builtIn = configuredServerAddress();
        QCOMPARE(builtIn, origin);
        if (origin.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(InvalidServerURLError, validateServerURL(address, builtIn));
            QCOMPARE(InvalidServerURLError().description(), QStringLiteral("Die Server-URL ist ungültig."));
        } else {
            QCOMPARE(validateServerURL(address, builtIn).toString(QUrl::StripTrailingSlash), origin);
        }
    }

    // The store's clients then have no server to talk to: nothing is sent in clear text.
    void aRefusedAddressLeavesTheStoreWithoutServer()
    {
        qputenv("BREVARO_SERVER_URL", "http://192.168.1.10:8080");
        QTemporaryDir dir;
        QSettings settings(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
        TorvaneStore store(&settings);
        QVERIFY_THROWS_EXCEPTION(InvalidServerURLError, store.validatedServerURL(store.serverURL()));
        QVERIFY(store.apiClient().baseURL.host().isEmpty());
    }

    // A start that finds no other address stored writes no settings: it would otherwise wait for
    // the file's syncs before its first frame. (Another address is overwritten: tst_storestate.)
    void aStartWritesNoSettingsWithoutAnotherAddress()
    {
        qputenv("BREVARO_SERVER_URL", "https://brevaro.example");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("s.ini"));
        {
            QSettings settings(path, QSettings::IniFormat);
            TorvaneStore store(&settings);
            QCOMPARE(store.serverURL(), QStringLiteral("https://brevaro.example"));
        }
        QVERIFY(!QFileInfo::exists(path));

        QSettings(path, QSettings::IniFormat).setValue(QLatin1String(TorvaneStore::serverURLKey),
                                                       QStringLiteral("https://brevaro.example"));
        const QDateTime written = QFileInfo(path).lastModified();
        {
            QSettings settings(path, QSettings::IniFormat);
            TorvaneStore store(&settings);
            QCOMPARE(store.serverURL(), QStringLiteral("https://brevaro.example"));
        }
        QCOMPARE(QFileInfo(path).lastModified(), written);
    }

    // Even with a matching built-in address, plain http elsewhere is refused.
    void aMatchingPlainAddressIsStillRefused()
    {
        QVERIFY_THROWS_EXCEPTION(InvalidServerURLError,
                                 validateServerURL(QStringLiteral("http://brevaro.example"),
                                                   QStringLiteral("http://brevaro.example")));
    }
};

BREVARO_TEST_GUILESS_MAIN(ServerAddressTest)

} // namespace brevaro

#include "tst_serveraddress.moc"
