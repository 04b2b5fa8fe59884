// The HealthKit upload: one kind of list per request, within the count and byte limits, the
// re-sync flag only on the last request, strictly one after another, the first failure ends it.

#include "api/APIClient.h"
#include "api/HealthKitUploadPlan.h"
#include "model/codec/Codec.h"
#include "support/AwaitTask.h"
#include "support/FakeServer.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace brevaro::test {

namespace {

// Only requests to this path count as pieces; sentSince skips any other request on the shared
// server.
const QString importPath = QStringLiteral("/api/v1/bridge/import");

// `padding` bytes of metadata make an element as large as a test needs.
HealthKitImport makeImport(int workouts, int measurements, int nutrition, bool flag, int padding = 0,
                           int hugeWorkout = -1)
{
    // Builds an import with ids w0.., m0.. and n0.., so the order of ids sent can be checked
    // against list order.
    HealthKitImport upload;
    upload.fullResyncComplete = flag;
    for (int i = 0; i < workouts; ++i) {
        HealthKitWorkout workout;
        workout.sourceID = QStringLiteral("w%1").arg(i);
        // A 900,000-character note makes this one workout too large to share a body; the row
        // expecting three single-workout pieces depends on it.
        if (i == hugeWorkout)
            workout.variables[QStringLiteral("notes")] = QString(900'000, u'x');
        upload.workouts.push_back(workout);
    }
    for (int i = 0; i < measurements; ++i) {
        HealthKitMeasurement measurement;
        measurement.sourceID = QStringLiteral("m%1").arg(i);
        measurement.metric = QStringLiteral("heart_rate");
        // Only measurements get padding, which is how the halving rows reach the byte bound.
        if (padding > 0)
            measurement.metadata[QStringLiteral("pad")] = QString(padding, u'p');
        upload.measurements.push_back(measurement);
    }
    for (int i = 0; i < nutrition; ++i) {
        HealthKitNutrition entry;
        entry.id = QStringLiteral("n%1").arg(i);
        upload.nutrition.push_back(entry);
    }
    return upload;
}

// What one import request carried, read back from its body.
struct SentPiece
{
    QString kind;  // the one non-empty list
    QStringList ids;
    bool flag = false;
    // Raw body size, compared with HealthKitUploadPlan::maxBodyBytes.
    qsizetype bytes = 0;
};

// Parses a sent body, takes the re-sync flag and collects ids from each non-empty list in
// workouts, measurements, nutrition order. A body with two non-empty lists would keep the last
// kind but all ids, so its shape would not match.
SentPiece pieceOf(const QByteArray &body)
{
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    SentPiece piece;
    piece.flag = object.value(u"full_resync_complete").toBool();
    piece.bytes = body.size();
    // Nutrition entries carry their id under "id", the other two kinds under "source_id".
    for (const auto &[list, idKey] : {std::pair{u"workouts", u"source_id"}, std::pair{u"measurements", u"source_id"},
                                      std::pair{u"nutrition", u"id"}}) {
        const QJsonArray elements = object.value(list).toArray();
        if (elements.isEmpty())
            continue;
        piece.kind = QString::fromUtf16(list);
        for (const QJsonValue &element : elements)
            piece.ids.append(element.toObject().value(idKey).toString());
    }
    return piece;
}

} // namespace

class HealthKitUpload : public QObject
{
    Q_OBJECT

    FakeServer m_server;

    APIClient client() const
    {
        APIClient c;
        c.baseURL = m_server.baseUrl();
        return c;
    }

    // The fake server lives as long as the test object, so requests from earlier test functions
    // stay in its log; only those after index before are read.
    std::vector<SentPiece> sentSince(std::size_t before) const
    {
        std::vector<SentPiece> pieces;
        for (std::size_t i = before; i < m_server.requests().size(); ++i) {
            const auto &request = m_server.requests()[i];
            if (request.path == importPath)
                pieces.push_back(pieceOf(request.body));
        }
        return pieces;
    }

private Q_SLOTS:
    void splitsIntoPiecesInOrder_data();
    void splitsIntoPiecesInOrder();
    void nothingToSend();
    void theFirstFailingPieceEndsTheUpload();
    void piecesKeepTheRecordsOwnEncoding();
};

void HealthKitUpload::splitsIntoPiecesInOrder_data()
{
    QTest::addColumn<int>("workouts");
    QTest::addColumn<int>("measurements");
    QTest::addColumn<int>("nutrition");
    QTest::addColumn<bool>("flag");
    QTest::addColumn<int>("padding");
    QTest::addColumn<int>("hugeWorkout");
    // "kind count" per request, in order
    QTest::addColumn<QStringList>("pieces");

    // These rows show per-request caps of 50 workouts, 750 measurements and 100 nutrition entries:
    // 120 gives 50, 50, 20; 1600 gives 750, 750, 100; 250 gives 100, 100, 50.
    const QStringList nine{"workouts 50",      "workouts 50",      "workouts 20",
                           "measurements 750", "measurements 750", "measurements 100",
                           "nutrition 100",    "nutrition 100",    "nutrition 50"};
    QTest::newRow("all small, flag set") << 120 << 1600 << 250 << true << 0 << -1 << nine;
    // The same pieces with the flag clear: the flag changes only what the last body says, not how
    // the lists are cut.
    QTest::newRow("all small, flag clear") << 120 << 1600 << 250 << false << 0 << -1 << nine;
    QTest::newRow("only nutrition") << 0 << 0 << 100 << true << 0 << -1 << QStringList{"nutrition 100"};
    // 750 measurements of about 1,330 bytes each are about 1,000,000 bytes: cut to 375 each time.
    QTest::newRow("large measurements are halved")
        << 0 << 1600 << 0 << true << 1200 << -1
        << QStringList{"measurements 375", "measurements 375", "measurements 375", "measurements 475"};
    // About 2,250 bytes each: 750 -> 375 -> 187; a cut holds for one piece, the next starts from 750.
    QTest::newRow("halved twice") << 0 << 800 << 0 << false << 2100 << -1
                                  << QStringList{"measurements 187", "measurements 306", "measurements 307"};
    // With the huge workout at index 1, the three workouts are too large together and halve to
    // one, so w0 goes alone. w1 then goes alone though it is over the bound, and w2 is all that
    // remains.
    QTest::newRow("a single huge workout goes alone") << 3 << 0 << 0 << true << 0 << 1
                                                      << QStringList{"workouts 1", "workouts 1", "workouts 1"};
}

void HealthKitUpload::splitsIntoPiecesInOrder()
{
    QFETCH(int, workouts);
    QFETCH(int, measurements);
    QFETCH(int, nutrition);
    QFETCH(bool, flag);
    QFETCH(int, padding);
    QFETCH(int, hugeWorkout);
    // In the halved-twice row, 613 are left after 187; the expected 306 then 307 show the cap of
    // 750 is first limited to those 613 and halved once. In the large row, three pieces of 375
    // leave 475, which fit at once.
    QFETCH(QStringList, pieces);

    QList<FakeAnswer> answers;
    for (int i = 0; i < pieces.size(); ++i)
        answers.append(FakeAnswer::json(200, QStringLiteral(R"({"status":"ok","imported":%1})").arg(i + 1).toUtf8()));
    m_server.on("POST", importPath, answers);
    const std::size_t before = m_server.requests().size();

    const APIStatus status =
        awaitTask(client().importHealthKit(makeImport(workouts, measurements, nutrition, flag, padding, hugeWorkout)));

    const std::vector<SentPiece> sent = sentSince(before);
    QStringList shapes;
    for (const SentPiece &piece : sent)
        shapes.append(QStringLiteral("%1 %2").arg(piece.kind).arg(piece.ids.size()));
    QCOMPARE(shapes.join(u","), pieces.join(u","));

    // Every element once, in list order; no body over the bound unless it holds one element.
    QStringList expectedIDs;
    for (int i = 0; i < workouts; ++i)
        expectedIDs.append(QStringLiteral("w%1").arg(i));
    for (int i = 0; i < measurements; ++i)
        expectedIDs.append(QStringLiteral("m%1").arg(i));
    for (int i = 0; i < nutrition; ++i)
        expectedIDs.append(QStringLiteral("n%1").arg(i));
    QStringList sentIDs;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        sentIDs += sent[i].ids;
        // A body may exceed the bound only when it holds a single element, as the huge workout
        // does.
        QVERIFY(sent[i].bytes <= qsizetype(HealthKitUploadPlan::maxBodyBytes) || sent[i].ids.size() == 1);
        // The flag rides only on the last request, and only when the import had it set.
        QCOMPARE(sent[i].flag, flag && i + 1 == sent.size());
    }
    QCOMPARE(sentIDs, expectedIDs);
    QCOMPARE(status.imported, std::optional<qint64>(pieces.size()));
}

void HealthKitUpload::nothingToSend()
{
    const std::size_t before = m_server.requests().size();
    // With nothing to send and the flag clear, no request goes out and the status is made locally
    // as ok with 0 imported.
    const APIStatus nothing = awaitTask(client().importHealthKit(makeImport(0, 0, 0, false)));
    QCOMPARE(m_server.requests().size(), before);
    QCOMPARE(nothing.status, std::optional<QString>(QStringLiteral("ok")));
    QCOMPARE(nothing.imported, std::optional<qint64>(0));

    // With the flag set, the empty import itself tells the server the re-sync is complete.
    m_server.on("POST", importPath, FakeAnswer::json(200, R"({"status":"resynced"})"));
    const APIStatus flagged = awaitTask(client().importHealthKit(makeImport(0, 0, 0, true)));
    QCOMPARE(m_server.requests().size(), before + 1);
    QCOMPARE(flagged.status, std::optional<QString>(QStringLiteral("resynced")));
    const QJsonObject body = QJsonDocument::fromJson(m_server.requests().back().body).object();
    QCOMPARE(body.value(u"full_resync_complete").toBool(), true);
    // toArray on an absent key also gives an empty array, so these checks hold whether the lists
    // are sent empty or left out.
    QCOMPARE(body.value(u"measurements").toArray().size(), 0);
    QCOMPARE(body.value(u"workouts").toArray().size(), 0);
    QCOMPARE(body.value(u"nutrition").toArray().size(), 0);
}

void HealthKitUpload::theFirstFailingPieceEndsTheUpload()
{
    // The fourth answer is a 500; the 200 after it is never used.
    m_server.on("POST", importPath,
                QList<FakeAnswer>{FakeAnswer::json(200, "{}"), FakeAnswer::json(200, "{}"), FakeAnswer::json(200, "{}"),
                                  FakeAnswer::json(500, "{}"), FakeAnswer::json(200, "{}")});
    const std::size_t before = m_server.requests().size();
    try {
        // 120, 1600 and 250 make the nine pieces shown above; the upload stops at the fourth, and
        // the error carries status 500.
        awaitTask(client().importHealthKit(makeImport(120, 1600, 250, true)));
        QFAIL("the upload succeeded");
    } catch (const APIClientError &error) {
        QCOMPARE(error.status(), 500);
    }
    QCOMPARE(sentSince(before).size(), std::size_t(4));

    // An answer that is no status ends it just the same.
    m_server.on("POST", importPath, QList<FakeAnswer>{FakeAnswer::json(200, "{}"), FakeAnswer::json(200, "[]")});
    const std::size_t again = m_server.requests().size();
    try {
        awaitTask(client().importHealthKit(makeImport(120, 0, 0, false)));
        QFAIL("the upload succeeded");
    } catch (const APIClientError &error) {
        QCOMPARE(error.kind(), APIClientError::Kind::decoding);
        // The endpoint is named without a leading slash, unlike the path the server sees.
        QCOMPARE(error.endpoint(), QStringLiteral("api/v1/bridge/import"));
    }
    // Two requests: the piece with the undecodable answer is the last one sent.
    QCOMPARE(sentSince(again).size(), std::size_t(2));
}

void HealthKitUpload::piecesKeepTheRecordsOwnEncoding()
{
    // A spliced body is byte for byte the record's own encoding of the slice it was cut from.
    HealthKitImport upload = makeImport(2, 3, 1, true, 10);
    // A set timestamp on one measurement checks that a non-default field survives the cut
    // unchanged.
    upload.measurements[1].startAt = Timestamp(std::chrono::seconds(1714545000));
    // Used directly; each next() yields one piece until the plan is exhausted.
    HealthKitUploadPlan plan(upload);
    std::vector<QByteArray> bodies;
    while (auto piece = plan.next())
        bodies.push_back(piece->body);

    HealthKitImport workouts;
    workouts.workouts = upload.workouts;
    HealthKitImport measurements;
    measurements.measurements = upload.measurements;
    HealthKitImport nutrition;
    nutrition.nutrition = upload.nutrition;
    // Only the last piece, the nutrition one, carries the flag; the other expected imports leave
    // it untouched.
    nutrition.fullResyncComplete = true;
    // Two workouts, three measurements and one nutrition entry each fit in one body, so there are
    // exactly three pieces.
    QCOMPARE(bodies.size(), std::size_t(3));
    QCOMPARE(bodies[0], json::encode(workouts));
    QCOMPARE(bodies[1], json::encode(measurements));
    QCOMPARE(bodies[2], json::encode(nutrition));
}

BREVARO_TEST_GUILESS_MAIN(HealthKitUpload)

} // namespace brevaro::test

#include "tst_healthkitupload.moc"
