// Answers: every status becomes its German message, answers that do not fit their record become a
// decoding error with the endpoint and a German detail, lists read null as empty, pages are joined,
// and no answer is read past the limit of its family.

#include "ClientOperation.h"
#include "api/APIClientRun.h"
#include "api/IOSBridgeProvisioningError.h"
#include "model/BridgeRecords.h"
#include "model/AccountRecords.h"
#include "model/CoachRecords.h"
#include "model/ConnectorRecords.h"
#include "model/MeasurementRecords.h"
#include "model/ProfileRecords.h"
#include "model/SleepWorkoutRecords.h"
#include "model/StatusRecords.h"
#include "support/AwaitTask.h"
#include "support/FakeServer.h"
#include "support/TestMain.h"

#include <QTest>

#include <functional>

namespace brevaro::test {

namespace {

// Expected for 502, 503 and 504, even when a 503's body is an HTML page.
const QString maintenance = QStringLiteral(
    "Der Dienst wird gerade aktualisiert oder ist kurzzeitig nicht erreichbar. Bitte versuche es gleich noch einmal.");
// Expected when a status outside 502–504 comes with an HTML-looking body or a text/html type.
const QString webPage =
    QStringLiteral("Der Server hat statt App-Daten eine Webseite zurückgegeben. Bitte versuche es später erneut.");
// Expected for the other 5xx statuses, such as 500 and 507.
const QString serverError =
    QStringLiteral("Der Server konnte die Anfrage gerade nicht verarbeiten. Bitte versuche es später erneut.");
// The fallback for statuses without their own text: 418 and 300 here, and -1, 600 and 101 in
// descriptionsAreTheFixedTexts.
const QString notCompleted = QStringLiteral("Die Anfrage konnte nicht abgeschlossen werden.");

// %1 fills the id and source_id, so item N has id "wN"; the 400 padding characters make each item
// more than 400 bytes long.
QByteArray workoutJSON(int index)
{
    // The device name pads the answers past the size that is decoded on a worker thread.
    return QStringLiteral(R"({"id":"w%1","source":"apple","source_id":"s%1","name":"Lauf","activity_type":"running",)"
                          R"("start_at":"2024-05-01T06:30:00Z","end_at":"2024-05-01T07:00:00.5Z",)"
                          R"("elapsed_seconds":1800,"indoor":false,"device_name":"%2"})")
        .arg(index)
        .arg(QString(400, u'x'))
        .toUtf8();
}

// Items run from "w<from>" to "w<from+count-1>"; a count of 0 gives "[]".
QByteArray workoutPage(int from, int count)
{
    QByteArrayList items;
    for (int i = 0; i < count; ++i)
        items.append(workoutJSON(from + i));
    return '[' + items.join(',') + ']';
}

// The task's APIClientError is returned, and any other exception propagates and fails the test. A
// task that succeeds yields an invalidRequest marker, whose kind and status fail the caller's
// comparisons instead of letting the test pass.
template <class T>
APIClientError failureOf(QCoro::Task<T> task)
{
    try {
        awaitTask(std::move(task));
    } catch (const APIClientError &error) {
        return error;
    }
    return APIClientError::invalidRequest(QStringLiteral("<no failure>"));
}

} // namespace

class Answers : public QObject
{
    Q_OBJECT

    FakeServer m_server;

    // Each test builds its own client against the fake server, so changed limits in one test do
    // not reach another.
    APIClient client() const
    {
        APIClient c;
        c.baseURL = m_server.baseUrl();
        return c;
    }

private Q_SLOTS:
    void everyStatusHasItsGermanMessage_data();
    void everyStatusHasItsGermanMessage();
    void fetchMeReadsTheAnonymousAnswer_data();
    void fetchMeReadsTheAnonymousAnswer();
    void answersThatDoNotFitTheirRecord_data();
    void answersThatDoNotFitTheirRecord();
    void listsReadNullAsEmpty();
    void optionalAnswersReadNullAsAbsent();
    void largeAnswersDecodeTheSame();
    void workoutsArePagedUntilAShortPage_data();
    void workoutsArePagedUntilAShortPage();
    void theTokenRequestTurnsTheDeviceLimitIntoItsOwnError();
    void descriptionsAreTheFixedTexts();
    void answersStopAtTheLimitOfTheirFamily_data();
    void answersStopAtTheLimitOfTheirFamily();
};

void Answers::everyStatusHasItsGermanMessage_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message"); // empty: the status passes

    const QByteArray json("application/json");
    const QByteArray detail(R"({"detail":"E-Mail fehlt"})");
    // Both 200 and 299 succeed, so the whole 2xx range passes.
    QTest::newRow("200") << 200 << json << QByteArray("{}") << QString();
    QTest::newRow("299") << 299 << json << QByteArray("{}") << QString();
    // The server's detail text never reaches the message.
    QTest::newRow("400 shows no server detail") << 400 << json << detail
                                                << QStringLiteral("Die Anfrage war ungültig. Bitte prüfe deine Eingaben.");
    QTest::newRow("401") << 401 << json << detail << QStringLiteral("Deine Sitzung ist abgelaufen. Bitte melde dich erneut an.");
    QTest::newRow("403") << 403 << json << detail << QStringLiteral("Du hast keine Berechtigung für diese Aktion.");
    QTest::newRow("404 json") << 404 << json << detail << QStringLiteral("Die angeforderten Daten wurden nicht gefunden.");
    QTest::newRow("409") << 409 << json << detail
                         << QStringLiteral("Die Änderung steht im Konflikt mit dem aktuellen Stand. Bitte aktualisiere die Ansicht.");
    QTest::newRow("412") << 412 << json << detail
                         << QStringLiteral("Eine Voraussetzung für diese Aktion fehlt. Bitte prüfe die Einstellungen.");
    QTest::newRow("413") << 413 << json << detail << QStringLiteral("Die zu übertragenden Daten sind zu groß.");
    QTest::newRow("415") << 415 << json << detail << QStringLiteral("Das Datenformat wird nicht unterstützt.");
    QTest::newRow("422") << 422 << json << detail << QStringLiteral("Die Eingaben konnten nicht verarbeitet werden.");
    QTest::newRow("428") << 428 << json << detail
                         << QStringLiteral("Diese Aktion wurde vom Server abgelehnt. Bitte aktualisiere App und Server.");
    QTest::newRow("429") << 429 << json << detail << QStringLiteral("Zu viele Versuche. Bitte warte einen Moment.");
    // Statuses with no text of their own fall back to the generic one.
    QTest::newRow("418") << 418 << json << detail << notCompleted;
    QTest::newRow("300") << 300 << json << detail << notCompleted;
    QTest::newRow("500") << 500 << json << detail << serverError;
    QTest::newRow("507") << 507 << json << detail << serverError;
    QTest::newRow("502") << 502 << json << detail << maintenance;
    // For 502–504 the status wins over web-page detection.
    QTest::newRow("503 with a web page is still maintenance") << 503 << QByteArray("text/html")
                                                              << QByteArray("<html>Wartung</html>") << maintenance;
    QTest::newRow("504") << 504 << json << detail << maintenance;
    // Doctype detection skips leading whitespace, ignores case and ignores a text/plain type.
    QTest::newRow("500 doctype in capitals after blanks") << 500 << QByteArray("text/plain")
                                                          << QByteArray(" \n\t<!DOCTYPE HTML><html></html>") << webPage;
    // A text/html type alone marks a web page, even with an empty body.
    QTest::newRow("404 html type, empty body") << 404 << QByteArray("text/html") << QByteArray() << webPage;
    // An html tag marks a web page even with no Content-Type header.
    QTest::newRow("400 html tag without type") << 400 << QByteArray() << QByteArray("<HTML><body>") << webPage;
    // A body that is not valid UTF-8 is not taken as a page, so the status's own text applies.
    QTest::newRow("422 not UTF-8") << 422 << QByteArray("text/plain") << QByteArray("<html>\xff\xfe")
                                   << QStringLiteral("Die Eingaben konnten nicht verarbeitet werden.");
}

void Answers::everyStatusHasItsGermanMessage()
{
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);

    FakeAnswer answer{status, {}, body};
    // An empty column sends no Content-Type header at all.
    if (!contentType.isEmpty())
        answer.headers.append({"Content-Type", contentType});
    // A write, so that 502-504 come back at once.
    m_server.on("POST", QStringLiteral("/api/v1/sync/refresh"), answer);
    // Rows without a message must succeed; awaitTask throws and fails the test otherwise.
    if (message.isEmpty()) {
        awaitTask(client().refreshSync());
        return;
    }
    // Every failing row, web-page rows included, is a server error that keeps its status, and
    // what() carries the same text as UTF-8.
    const APIClientError error = failureOf(client().refreshSync());
    QCOMPARE(error.kind(), APIClientError::Kind::server);
    QCOMPARE(error.status(), status);
    QCOMPARE(error.description(), message);
    QCOMPARE(QString::fromUtf8(error.what()), message);
}

void Answers::fetchMeReadsTheAnonymousAnswer_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("errorKind"); // -1: decoded
    QTest::addColumn<QString>("message");

    const QByteArray anonymous(R"({"authenticated":false,"microsoft_ready":true,"demo_mode":false})");
    QTest::newRow("200") << 200 << anonymous << -1 << QString();
    // A 401 on /auth/me is read as an anonymous user, not as an expired session.
    QTest::newRow("401 is an answer") << 401 << anonymous << -1 << QString();
    // 204 with no body counts as no valid answer, not as a decoding failure.
    QTest::newRow("204 is no answer") << 204 << QByteArray() << int(APIClientError::Kind::invalidResponse)
                                      << QStringLiteral("Der Server hat keine gültige HTTP-Antwort geliefert.");
    QTest::newRow("500") << 500 << anonymous << int(APIClientError::Kind::server) << serverError;
    // A 401 whose body is not the record becomes a decoding error; the endpoint is then labelled
    // "auth/me", without the leading slash.
    QTest::newRow("401 that is no user") << 401 << QByteArray("[]") << int(APIClientError::Kind::decoding)
                                         << QStringLiteral("Die Serverantwort passt nicht zu dieser App-Version. Bitte aktualisiere die App.");
}

void Answers::fetchMeReadsTheAnonymousAnswer()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, errorKind);
    QFETCH(QString, message);

    m_server.on("GET", QStringLiteral("/auth/me"), FakeAnswer::json(status, body));
    if (errorKind < 0) {
        const AuthMeResponse me = awaitTask(client().fetchMe());
        QCOMPARE(me.authenticated, false);
        return;
    }
    const APIClientError error = failureOf(client().fetchMe());
    QCOMPARE(int(error.kind()), errorKind);
    QCOMPARE(error.description(), message);
    if (error.kind() == APIClientError::Kind::decoding)
        QCOMPARE(error.endpoint(), QStringLiteral("auth/me"));
}

void Answers::answersThatDoNotFitTheirRecord_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("detail");

    // An empty body and one that is not JSON both fail at the root.
    QTest::newRow("empty body") << QByteArray() << QStringLiteral("Antwortwurzel");
    QTest::newRow("not JSON") << QByteArray("<p>") << QStringLiteral("Antwortwurzel");
    // A missing field and a null value give different details.
    QTest::newRow("missing list") << QByteArray(R"({"timezone":"UTC"})") << QStringLiteral("Feld nights fehlt");
    QTest::newRow("null list") << QByteArray(R"({"timezone":"UTC","nights":null})") << QStringLiteral("Wert nights fehlt");
    // A timestamp without a zone is rejected. The path names the record field startAt, not the
    // JSON key start_at.
    QTest::newRow("bad timestamp")
        << QByteArray(R"({"timezone":"UTC","nights":[{"date":"2024-05-01","start_at":"2024-05-01T06:30:00"}]})")
        << QStringLiteral("Ungültige Daten bei nights.Index 0.startAt: Ungültiges ISO-8601-Datum: 2024-05-01T06:30:00");
    QTest::newRow("timestamp as number")
        << QByteArray(R"({"timezone":"UTC","nights":[{"date":"2024-05-01","start_at":1714545000}]})")
        << QStringLiteral("Falscher Datentyp bei nights.Index 0.startAt");
}

void Answers::answersThatDoNotFitTheirRecord()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, detail);

    m_server.on("GET", QStringLiteral("/api/v1/sleep/nights"), FakeAnswer::json(200, body));
    // The date range is left empty and only the timezone is given.
    const APIClientError error = failureOf(client().fetchSleepNights({}, {}, QStringLiteral("UTC")));
    QCOMPARE(error.kind(), APIClientError::Kind::decoding);
    // The label drops the request path's leading slash.
    QCOMPARE(error.endpoint(), QStringLiteral("api/v1/sleep/nights"));
    // On failure the actual detail is printed.
    QVERIFY2(error.detail().contains(detail), qPrintable(error.detail()));
    // The description stays the fixed text and never names the field.
    QVERIFY(!error.description().contains(u"nights"));
}

void Answers::listsReadNullAsEmpty()
{
    // A null list and an empty list both read as empty; an object in place of a list is a decoding
    // error.
    m_server.on("GET", QStringLiteral("/api/v1/consents"), FakeAnswer::json(200, "null"));
    QVERIFY(awaitTask(client().fetchArray<ConsentStatus>(QStringLiteral("api/v1/consents"))).empty());
    m_server.on("GET", QStringLiteral("/api/v1/consents"), FakeAnswer::json(200, "[]"));
    QVERIFY(awaitTask(client().fetchArray<ConsentStatus>(QStringLiteral("api/v1/consents"))).empty());
    m_server.on("GET", QStringLiteral("/api/v1/consents"), FakeAnswer::json(200, "{}"));
    const APIClientError error = failureOf(client().fetchArray<ConsentStatus>(QStringLiteral("api/v1/consents")));
    QCOMPARE(error.kind(), APIClientError::Kind::decoding);
    QCOMPARE(error.endpoint(), QStringLiteral("api/v1/consents"));

    // Story lists keep their leading slash in the label.
    m_server.on("GET", QStringLiteral("/api/v1/story-adventures/journeys"), FakeAnswer::json(200, "7"));
    const APIClientError story = failureOf(client().fetchArray<SleepAudioEvent>(QStringLiteral("/api/v1/story-adventures/journeys")));
    QCOMPARE(story.endpoint(), QStringLiteral("/api/v1/story-adventures/journeys"));
}

void Answers::optionalAnswersReadNullAsAbsent()
{
    // null reads as absent, but an empty body is a decoding error and not absent.
    m_server.on("GET", QStringLiteral("/api/v1/coach/latest"), FakeAnswer::json(200, "null"));
    QVERIFY(!awaitTask(client().fetchLatestCoachAnalysis()).has_value());
    m_server.on("GET", QStringLiteral("/api/v1/coach/latest"), FakeAnswer::json(200, ""));
    QCOMPARE(failureOf(client().fetchLatestCoachAnalysis()).kind(), APIClientError::Kind::decoding);
    // The latest-job endpoint reads null as absent too.
    m_server.on("GET", QStringLiteral("/api/v1/coach/jobs/latest"), FakeAnswer::json(200, "null"));
    QVERIFY(!awaitTask(client().fetchLatestCoachJob()).has_value());
}

void Answers::largeAnswersDecodeTheSame()
{
    // Big enough to be decoded on a worker thread.
    m_server.on("GET", QStringLiteral("/api/v1/workouts"), FakeAnswer::json(200, workoutPage(0, 499)));
    const std::vector<Workout> workouts = awaitTask(client().fetchWorkouts());
    // 499 items fit one page; being shorter than 500 it ends the paging, and all arrive in order,
    // the last being w498.
    QCOMPARE(workouts.size(), std::size_t(499));
    QCOMPARE(workouts.back().id, QStringLiteral("w498"));

    QByteArray broken = workoutPage(0, 499);
    // Item w7's source becomes the number 7 and its text moves to an extra field "x". The wrong
    // type must fail the whole answer, also when it is decoded off the main thread.
    broken.replace("\"w7\",\"source\"", "\"w7\",\"source\":7,\"x\"");
    m_server.on("GET", QStringLiteral("/api/v1/workouts"), FakeAnswer::json(200, broken));
    const APIClientError error = failureOf(client().fetchWorkouts());
    QCOMPARE(error.kind(), APIClientError::Kind::decoding);
    QCOMPARE(error.endpoint(), QStringLiteral("api/v1/workouts"));
}

void Answers::workoutsArePagedUntilAShortPage_data()
{
    QTest::addColumn<int>("total");
    QTest::addColumn<bool>("nullLastPage");
    QTest::addColumn<QStringList>("offsets");

    // 1234 is served as pages of 500, 500 and 234; the short third page stops the paging after
    // offset 1000.
    QTest::newRow("1234") << 1234 << false << QStringList{"0", "500", "1000"};
    // A total of exactly 500 needs one more request at offset 500, which gets "[]".
    QTest::newRow("exactly 500, then empty") << 500 << false << QStringList{"0", "500"};
    // A null final page ends the paging just as an empty one does.
    QTest::newRow("exactly 500, then null") << 500 << true << QStringList{"0", "500"};
    // With nothing stored, the single request gets null and the result is empty.
    QTest::newRow("none") << 0 << true << QStringList{"0"};
}

void Answers::workoutsArePagedUntilAShortPage()
{
    QFETCH(int, total);
    QFETCH(bool, nullLastPage);
    QFETCH(QStringList, offsets);

    QList<FakeAnswer> pages;
    // The pages run from 0 to total in steps of 500, so a multiple of 500 also gets a final page
    // of 0 items. For 500 that means pages of 500 and 0; for 1234 it means 500, 500 and 234, with
    // no empty page.
    for (int from = 0; from <= total; from += 500) {
        const int count = std::min(500, total - from);
        pages.append(FakeAnswer::json(200, count == 0 && nullLastPage ? QByteArray("null") : workoutPage(from, count)));
    }
    m_server.on("GET", QStringLiteral("/api/v1/workouts"), pages);
    // The shared server keeps requests from earlier tests, so only those after this point are
    // counted.
    const std::size_t before = m_server.requests().size();
    const std::vector<Workout> workouts = awaitTask(client().fetchWorkouts());

    QCOMPARE(int(workouts.size()), total);
    for (int i = 0; i < total; ++i)
        QCOMPARE(workouts[std::size_t(i)].id, QStringLiteral("w%1").arg(i));
    QStringList seen;
    for (std::size_t i = before; i < m_server.requests().size(); ++i) {
        const auto items = m_server.requests()[i].queryItems();
        // The first query item must be limit=500; only the second item's value is compared, as the
        // offset.
        QCOMPARE(items.value(0), (QPair<QString, QString>(QStringLiteral("limit"), QStringLiteral("500"))));
        seen.append(items.value(1).second);
    }
    QCOMPARE(seen, offsets);
}

void Answers::theTokenRequestTurnsTheDeviceLimitIntoItsOwnError()
{
    // On the token endpoint a 409 becomes its own error type, IOSBridgeProvisioningError, instead
    // of an APIClientError.
    m_server.on("POST", QStringLiteral("/api/v1/device-tokens/ios"), FakeAnswer::json(409, R"({"detail":"limit"})"));
    try {
        awaitTask(client().issueIOSBridgeToken());
        QFAIL("the token was issued");
    } catch (const IOSBridgeProvisioningError &error) {
        QCOMPARE(error, IOSBridgeProvisioningError::deviceLimitReached());
        QCOMPARE(error.description(),
                 QStringLiteral("Dein Konto hat bereits zehn aktive Gerätezugänge. Widerrufe im Webprofil unter "
                                "Geräte-Tokens einen nicht mehr verwendeten Zugang und aktualisiere danach die App."));
    }
    m_server.on("POST", QStringLiteral("/api/v1/device-tokens/ios"), FakeAnswer::json(403, "{}"));
    // Another status on the same endpoint stays an ordinary error with its status.
    QCOMPARE(failureOf(client().issueIOSBridgeToken()).status(), 403);
    // Elsewhere a 409 is the ordinary status error.
    m_server.on("POST", QStringLiteral("/api/v1/groups"), FakeAnswer::json(409, "{}"));
    QCOMPARE(failureOf(client().createGroup(QStringLiteral("x"))).status(), 409);
}

void Answers::descriptionsAreTheFixedTexts()
{
    // The description stays the fixed text whatever the detail says.
    const APIClientError decoding = APIClientError::decoding(QStringLiteral("api/v1/x"), QStringLiteral("Feld a fehlt"));
    QCOMPARE(decoding.description(),
             QStringLiteral("Die Serverantwort passt nicht zu dieser App-Version. Bitte aktualisiere die App."));
    QCOMPARE(APIClientError::authenticationExpired().description(),
             QStringLiteral("Die Geräteanmeldung ist abgelaufen. Bitte melde dich einmal neu an."));
    // Out-of-range statuses and 1xx statuses get the generic text.
    QCOMPARE(APIClient::statusMessage(-1), notCompleted);
    QCOMPARE(APIClient::statusMessage(600), notCompleted);
    QCOMPARE(APIClient::statusMessage(101), notCompleted);
}

void Answers::answersStopAtTheLimitOfTheirFamily_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("announced");
    QTest::addColumn<bool>("tooLarge");

    // Each family gets its own small limit here (see answersStopAtTheLimitOfTheirFamily).
    const Operation read = [](const APIClient &c) -> QCoro::Task<void> { co_await c.fetchProfile(); };
    const Operation who = [](const APIClient &c) -> QCoro::Task<void> { co_await c.fetchMe(); };
    const Operation write = [](const APIClient &c) -> QCoro::Task<void> { co_await c.refreshSync(); };
    // A clip within its limit must arrive byte for byte; a short read throws and fails the test.
    const Operation clip = [](const APIClient &c) -> QCoro::Task<void> {
        const QByteArray audio = co_await c.downloadSleepAudio(QStringLiteral("e1"));
        if (audio.size() != 4000)
            throw std::runtime_error("the clip was not read whole");
    };
    const QString profile = QStringLiteral("/api/v1/profile");
    const QString me = QStringLiteral("/auth/me");
    const QString sync = QStringLiteral("/api/v1/sync/refresh");
    const QString audio = QStringLiteral("/api/v1/sleep-audio/events/e1/audio");
    // "announced" sends a Content-Length header; streamed rows send none, so the limit must also
    // hold while reading.
    QTest::newRow("read announced past its limit") << read << QByteArray("GET") << profile << 200 << 1001 << true << true;
    QTest::newRow("read streamed past its limit") << read << QByteArray("GET") << profile << 200 << 1001 << false << true;
    // An error page is held to the same limit.
    QTest::newRow("read error page past its limit") << read << QByteArray("GET") << profile << 500 << 1001 << true << true;
    // Exactly the limit is allowed; such an answer then fails only to decode.
    QTest::newRow("read at its limit") << read << QByteArray("GET") << profile << 200 << 1000 << true << false;
    // fetchMe falls under the account limit of 2000, not the read limit of 1000.
    QTest::newRow("who am I past its limit") << who << QByteArray("GET") << me << 200 << 2001 << false << true;
    QTest::newRow("who am I at its limit") << who << QByteArray("GET") << me << 200 << 2000 << true << false;
    // refreshSync falls under the write limit of 3000.
    QTest::newRow("write answer past its limit") << write << QByteArray("POST") << sync << 200 << 3001 << true << true;
    QTest::newRow("write answer at its limit") << write << QByteArray("POST") << sync << 200 << 3000 << false << false;
    QTest::newRow("sleep clip past its limit") << clip << QByteArray("GET") << audio << 200 << 4001 << false << true;
    QTest::newRow("sleep clip at its limit") << clip << QByteArray("GET") << audio << 200 << 4000 << false << false;
}

void Answers::answersStopAtTheLimitOfTheirFamily()
{
    QFETCH(Operation, operation);
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(int, size);
    QFETCH(bool, announced);
    QFETCH(bool, tooLarge);

    // Not JSON: an answer within its limit is read whole and then fails to decode (a clip is bytes).
    const FakeAnswer answer = FakeAnswer::text(status, QByteArray(size, 'x'));
    m_server.on(method, path, announced ? answer : answer.withoutLength());
    APIClient c = client();
    // Each family gets its own limit, so a row shows which one applies. For example, 1001 bytes to
    // /api/v1/profile is over read's 1000, though it would pass account's 2000.
    c.answerLimits.read = 1000;
    c.answerLimits.account = 2000;
    c.answerLimits.write = 3000;
    c.answerLimits.sleepSoundClip = 4000;
    const std::size_t before = m_server.requests().size();
    std::exception_ptr failure;
    // Every exception is caught here, so its kind can be looked at below.
    try {
        awaitTask(operation(c));
    } catch (...) {
        failure = std::current_exception();
    }
    // A failure of any other kind, such as a decoding error, counts as not stopped.
    bool stopped = false;
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const APIClientError &error) {
        stopped = error.kind() == APIClientError::Kind::answerTooLarge;
        if (stopped)
            QCOMPARE(error.description(), QStringLiteral("Die Antwort des Servers ist zu groß und wurde nicht geladen."));
    }
    QCOMPARE(stopped, tooLarge);
    // A clip is bytes, not JSON, so one within its limit must succeed outright, while the other
    // operations fail to decode.
    if (path == u"/api/v1/sleep-audio/events/e1/audio" && !tooLarge)
        QVERIFY(!failure);
    // Too large is not a passing failure: never tried again.
    if (tooLarge)
        QCOMPARE(m_server.requests().size() - before, std::size_t(1));
}

BREVARO_TEST_GUILESS_MAIN(Answers)

} // namespace brevaro::test

#include "tst_apianswers.moc"
