// Story file downloads: one attempt, no session renewal, streamed into a temporary file that is
// removed on every failure and stops as soon as the size limit is passed.

#include "Started.h"

#include "api/APIClient.h"
#include "api/NetworkError.h"
#include "async/Clock.h"
#include "async/Errors.h"
#include "support/AwaitTask.h"
#include "support/FakeServer.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace brevaro::test {

namespace {

// Records in called that it ran and yields a token, so a test can tell whether the download tried
// to renew the session.
QCoro::Task<QString> neverRenewed(bool *called)
{
    *called = true;
    co_return QStringLiteral("new");
}

} // namespace

class StoryDownload : public QObject
{
    Q_OBJECT

    FakeServer m_server;
    QTemporaryDir m_temp;

    APIClient client() const
    {
        APIClient c;
        c.baseURL = m_server.baseUrl();
        c.token = QStringLiteral("tok");
        // Every test sees a story file limit of 1000 bytes; the size rows below sit on that limit
        // and just past it.
        c.answerLimits.storyFile = 1000;
        return c;
    }

    // Lists the files left in the temporary directory, which is where the client's downloads land
    // once TMPDIR points there.
    QStringList leftovers() const { return QDir(m_temp.path()).entryList(QDir::Files); }

private Q_SLOTS:
    // Points the process temp directory at m_temp before any test runs, so downloaded files can be
    // counted.
    void initTestCase() { qputenv("TMPDIR", m_temp.path().toLocal8Bit()); }
    void cleanup()
    {
        // Removes the files that successful downloads leave for their caller, so each row's
        // leftovers check starts from an empty directory.
        for (const QString &name : leftovers())
            QFile::remove(m_temp.filePath(name));
    }
    void downloadsIntoAFileTheCallerOwns_data();
    void downloadsIntoAFileTheCallerOwns();
    void failuresLeaveNoFile_data();
    void failuresLeaveNoFile();
    void aBrokenOffTransferLeavesNoFile_data();
    void aBrokenOffTransferLeavesNoFile();
    void anExpiredSessionIsNotRenewed();
};

void StoryDownload::downloadsIntoAFileTheCallerOwns_data()
{
    QTest::addColumn<bool>("certificate");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<int>("size");

    // The rows cover the smallest non-empty file, a certificate path, a body of exactly 1000 bytes
    // that passes the limit, and an HTML type that is saved like any other.
    QTest::newRow("media") << false << "/api/v1/story-adventures/media/m_1" << QByteArray("audio/mpeg") << 1;
    QTest::newRow("certificate") << true << "/api/v1/story-adventures/rewards/m_1/certificate"
                                 << QByteArray("application/pdf") << 700;
    QTest::newRow("exactly the limit") << false << "/api/v1/story-adventures/media/m_1" << QByteArray("x/y") << 1000;
    QTest::newRow("html is not inspected") << false << "/api/v1/story-adventures/media/m_1" << QByteArray("text/html")
                                           << 5;
}

void StoryDownload::downloadsIntoAFileTheCallerOwns()
{
    QFETCH(bool, certificate);
    QFETCH(QString, path);
    QFETCH(QByteArray, contentType);
    QFETCH(int, size);

    QByteArray bytes(size, 'a');
    // A distinct first byte makes the content check depend on the actual bytes, not just on their
    // length and fill.
    bytes[0] = 'Z';
    m_server.on("GET", path, FakeAnswer{200, {{"Content-Type", contentType}}, bytes});
    const QString file = awaitTask(client().downloadStoryFile(QStringLiteral("m_1"), certificate));

    QCOMPARE(m_server.requests().back().path, path);
    QCOMPARE(m_server.requests().back().header("Authorization"), QByteArray("Bearer tok"));
    QFile downloaded(file);
    QVERIFY(downloaded.open(QIODevice::ReadOnly));
    QCOMPARE(downloaded.readAll(), bytes);
    // The returned file is the only one left, so no other temporary file survives a success.
    QCOMPARE(leftovers(), QStringList{QFileInfo(file).fileName()});
}

void StoryDownload::failuresLeaveNoFile_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("errorKind");
    QTest::addColumn<QString>("message");

    const int invalid = int(APIClientError::Kind::invalidResponse);
    const int server = int(APIClientError::Kind::server);
    // An empty body and any body over 1000 bytes count as invalid responses; the 1001 row is one
    // byte past the limit set in client().
    QTest::newRow("empty file") << 200 << QByteArray("x/y") << 0 << invalid << QString();
    QTest::newRow("one byte over the limit") << 200 << QByteArray("x/y") << 1001 << invalid << QString();
    QTest::newRow("far over the limit") << 200 << QByteArray("x/y") << 300'000 << invalid << QString();
    QTest::newRow("404") << 404 << QByteArray("application/json") << 20 << server
                         << QStringLiteral("Die angeforderten Daten wurden nicht gefunden.");
    QTest::newRow("500 web page") << 500 << QByteArray("text/html") << 20 << server
                                  << QStringLiteral("Der Server hat statt App-Daten eine Webseite zurückgegeben. "
                                                    "Bitte versuche es später erneut.");
}

void StoryDownload::failuresLeaveNoFile()
{
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(int, size);
    QFETCH(int, errorKind);
    QFETCH(QString, message);

    m_server.on("GET", QStringLiteral("/api/v1/story-adventures/media/m_2"),
                FakeAnswer{status, {{"Content-Type", contentType}}, QByteArray(size, 'b')});
    try {
        awaitTask(client().downloadStoryFile(QStringLiteral("m_2"), false));
        QFAIL("the download succeeded");
    } catch (const APIClientError &error) {
        QCOMPARE(int(error.kind()), errorKind);
        // Rows with an empty message check only the error kind.
        if (!message.isEmpty())
            QCOMPARE(error.description(), message);
    }
    QCOMPARE(leftovers(), QStringList());
}

void StoryDownload::aBrokenOffTransferLeavesNoFile_data()
{
    QTest::addColumn<bool>("stalls");
    QTest::newRow("connection closed") << false;
    QTest::newRow("transfer stalled") << true;
}

void StoryDownload::aBrokenOffTransferLeavesNoFile()
{
    QFETCH(bool, stalls);
    // The 800 bytes are under the 1000 limit, so only the break after 300 bytes can fail the
    // transfer.
    const FakeAnswer partly{200, {{"Content-Type", "audio/mpeg"}}, QByteArray(800, 'c')};
    m_server.on("GET", QStringLiteral("/api/v1/story-adventures/media/m_3"),
                stalls ? partly.stallsAfter(300) : partly.cutOff(300));
    // The stall is timed by the client's transfer clock, moved past the download's two minutes.
    ManualClock transfers;
    APIClient c = client();
    c.transferClock = &transfers;
    const std::size_t before = m_server.requests().size();
    Started<QString> download(c.downloadStoryFile(QStringLiteral("m_3"), false));
    if (stalls) {
        // Waiting for the request first makes the clock move while the transfer is under way, not
        // before it starts.
        QVERIFY(m_server.waitForRequests(int(before) + 1));
        transfers.advance(std::chrono::minutes(2));
    }
    // A closed connection surfaces as NetworkError and a stall as TimedOutError; either way no
    // partial file remains.
    QVERIFY(download.waitDone());
    if (stalls)
        QVERIFY_THROWS_EXCEPTION(TimedOutError, download.rethrow());
    else
        QVERIFY_THROWS_EXCEPTION(NetworkError, download.rethrow());
    QCOMPARE(leftovers(), QStringList());
}

void StoryDownload::anExpiredSessionIsNotRenewed()
{
    bool renewed = false;
    APIClient c = client();
    // The 401 below carries the refresh header, yet the flag must stay false and only one request
    // may reach the server.
    c.refreshAccessToken = [&renewed] { return neverRenewed(&renewed); };
    m_server.on("GET", QStringLiteral("/api/v1/story-adventures/rewards/r1/certificate"),
                FakeAnswer::json(401, "{}").withHeader("X-Brevaro-Session-Refresh", "required"));
    const std::size_t before = m_server.requests().size();
    try {
        awaitTask(c.downloadStoryFile(QStringLiteral("r1"), true));
        QFAIL("the download succeeded");
    } catch (const APIClientError &error) {
        QCOMPARE(error.status(), 401);
    }
    QVERIFY(!renewed);
    QCOMPARE(m_server.requests().size(), before + 1);
    QCOMPARE(leftovers(), QStringList());
}

BREVARO_TEST_GUILESS_MAIN(StoryDownload)

} // namespace brevaro::test

#include "tst_storydownload.moc"
