// The upload database's chart and day reads walk each metric's values packed per day, and its row
// counts are kept beside the rows: after every upload and after a new start both say what the rows
// hold, however the values arrived.

#include "demo-server/UploadStore.h"

#include "model/Iso8601.h"
#include "support/TestMain.h"

#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <tuple>

namespace brevaro::demo::packedDays {

struct Value
{
    QString metric;
    Timestamp start;
    double value = 0;
    QString unit;
};

Timestamp at(const char *text)
{
    return *parseIso8601(std::string_view(text));
}

UploadedMeasurement upload(const QString &key, const Value &v)
{
    UploadedMeasurement u;
    u.key = key;
    u.value.id = QStringLiteral("apple-") + key;
    u.value.metric = v.metric;
    u.value.value = v.value;
    u.value.unit = v.unit;
    u.value.startAt = v.start;
    u.value.endAt = v.start + std::chrono::minutes(1);
    u.value.source = uploadedSource;
    u.value.sourceId = key;
    return u;
}

using Seen = std::tuple<Timestamp, double, QString>;

std::vector<Seen> read(const UploadStore &store, const QString &metric, const TimeWindow &window)
{
    std::vector<Seen> seen;
    store.readings(metric, window, [&](const Reading &r) { seen.emplace_back(r.startAt, r.value, r.unit); });
    return seen;
}

// What the rows hold, by key, read the way the chart reads it: oldest first.
std::vector<Seen> expected(const std::map<QString, Value> &rows, const QString &metric, const TimeWindow &window)
{
    std::vector<Seen> seen;
    for (const auto &[key, v] : rows) {
        if (v.metric == metric && window.contains(v.start))
            seen.emplace_back(v.start, v.value, v.unit);
    }
    std::sort(seen.begin(), seen.end());
    return seen;
}

class UploadStoreTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readingsFollowTheUploads()
    {
        const QString hr = QStringLiteral("heart_rate");
        const QString other = QStringLiteral("custom_metric");
        // Each upload in turn; a key seen before is sent again with new values.
        const std::vector<std::map<QString, Value>> uploads{
            {{QStringLiteral("a"), {hr, at("2026-03-02T10:00:00Z"), 60, QStringLiteral("bpm")}},
             {QStringLiteral("b"), {hr, at("2026-03-02T12:00:00Z"), 62, QStringLiteral("bpm")}}},
            // Older values after newer ones, one at midnight, one before 1970.
            {{QStringLiteral("c"), {hr, at("2026-03-01T23:59:59Z"), 58, QStringLiteral("bpm")}},
             {QStringLiteral("d"), {hr, at("2026-03-02T00:00:00Z"), 59, QStringLiteral("bpm")}},
             {QStringLiteral("e"), {hr, at("1969-12-31T12:00:00Z"), 70, QStringLiteral("bpm")}}},
            // Moved to another day, to another metric: gone from where they were.
            {{QStringLiteral("b"), {hr, at("2026-03-01T08:00:00Z"), 63, QStringLiteral("bpm")}},
             {QStringLiteral("a"), {other, at("2026-03-03T10:00:00Z"), 1, QStringLiteral("x")}}},
            // Another unit between two values of a day.
            {{QStringLiteral("f"), {hr, at("2026-03-02T11:00:00Z"), 61, QStringLiteral("count/min")}},
             {QStringLiteral("g"), {hr, at("2026-03-02T13:00:00Z"), 64, QStringLiteral("bpm")}}},
        };
        const std::vector<TimeWindow> windows{
            {},
            {at("2026-03-02T00:00:00Z"), at("2026-03-02T12:00:00Z")},
            {at("2026-03-01T23:59:59Z"), std::nullopt},
            {std::nullopt, at("2026-03-01T08:00:00Z")},
            {at("2026-03-02T10:30:00Z"), at("2026-03-02T10:45:00Z")},
        };
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("uploads.sqlite"));
        std::map<QString, Value> rows;
        const auto check = [&](const UploadStore &store, const char *when) {
            QCOMPARE(store.measurementCount(), qint64(rows.size()));
            for (const QString &metric : {hr, other}) {
                for (std::size_t w = 0; w < windows.size(); ++w) {
                    QVERIFY2(read(store, metric, windows[w]) == expected(rows, metric, windows[w]),
                             qPrintable(QStringLiteral("%1, %2, window %3").arg(QLatin1String(when), metric).arg(w)));
                }
            }
        };
        for (std::size_t step = 0; step < uploads.size(); ++step) {
            {
                UploadStore store(path);
                std::vector<UploadedMeasurement> sent;
                for (const auto &[key, v] : uploads[step]) {
                    sent.push_back(upload(key, v));
                    rows.insert_or_assign(key, v);
                }
                store.add(sent, {}, {});
                check(store, "after the upload");
            }
            check(UploadStore(path), "after a new start");
        }
    }
};

BREVARO_TEST_GUILESS_MAIN(UploadStoreTest)

} // namespace brevaro::demo::packedDays

#include "tst_uploadstore.moc"
