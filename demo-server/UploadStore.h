#pragma once

#include "demo-server/HealthViews.h"
#include "demo-server/KeyRows.h"
#include "demo-server/ReadingDays.h"

#include "model/HealthKitUploadRecords.h"
#include "model/MeasurementRecords.h"
#include "model/SleepWorkoutRecords.h"
#include "model/Timestamp.h"

#include <QByteArray>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace brevaro::demo {

// Without an upload for this long, the store copies its log back into the file and empties it.
inline constexpr std::chrono::milliseconds uploadPause{2000};

// Every upload comes from Apple Health.
inline const QString uploadedSource = QStringLiteral("apple_health");

// One uploaded value as it is stored: the record without its metadata, and the metadata's JSON
// text apart (empty: none). The samples of one device share their metadata, which is kept once.
struct UploadedMeasurement
{
    QString key;
    Measurement value;
    QByteArray metadata;
};

// A stored value as the server answers with it: its JSON text, and when it starts.
struct MeasurementText
{
    Timestamp startAt{};
    QByteArray json;
};

// The Apple Health uploads, kept in SQLite with an index per metric and each metric's values
// packed per day: a start opens the file without reading it, and the reads walk only the rows they
// answer with. A sample sent again replaces the earlier one (same key), found through the keys'
// hashes held in memory from the first upload after a start on. Used from one thread.
class UploadStore
{
public:
    // Opens or creates the database (owner-only); an empty path keeps it in memory. Throws
    // std::runtime_error with a German text when the file cannot be opened or is no such database,
    // and leaves it as it is.
    explicit UploadStore(const QString &path);
    ~UploadStore();
    UploadStore(const UploadStore &) = delete;
    UploadStore &operator=(const UploadStore &) = delete;

    // Stores one upload in one transaction, keyed as the caller says (a key seen before: replaced).
    void add(const std::vector<UploadedMeasurement> &measurements,
             const std::vector<std::pair<QString, Workout>> &workouts,
             const std::vector<std::pair<QString, HealthKitNutrition>> &nutrition);

    qint64 measurementCount() const { return m_measurementCount; }
    qint64 workoutCount() const { return m_workoutCount; }
    qint64 nutritionCount() const { return m_nutritionCount; }

    // Newest first, at most `limit`; without a metric, every metric.
    std::vector<MeasurementText> newest(const std::optional<QString> &metric, const TimeWindow &window,
                                        std::size_t limit) const;
    // The metric's newest value that starts before `before`.
    std::optional<Reading> latestBefore(const QString &metric, Timestamp before) const;
    // The metric's values that start in the window, oldest first.
    void readings(const QString &metric, const TimeWindow &window, const std::function<void(Reading)> &take) const;
    // The metric's values whose time overlaps the window, oldest first.
    std::vector<Measurement> overlapping(const QString &metric, const TimeWindow &window) const;
    // The same with the text of each, read without decoding its metadata.
    std::vector<TextedMeasurement> overlappingTexts(const QString &metric, const TimeWindow &window) const;
    // Every metric with its newest value.
    std::map<QString, Measurement> latestPerMetric() const;
    Measurement measurement(std::int64_t row) const;
    QByteArray measurementText(std::int64_t row) const;

    // Newest first, without their tracks.
    std::vector<Workout> workouts() const;
    // With its track.
    std::optional<Workout> workout(const QString &id) const;
    // In the order of their keys.
    const std::vector<HealthKitNutrition> &nutrition() const;

private:
    class Statement;
    struct Prepared
    {
        sqlite3_stmt *statement = nullptr;
        bool inUse = false;
    };
    void close();
    // Every metric that has a value, in order.
    std::vector<QString> metrics() const;
    // A value from its stored columns: the record, and the id of its metadata.
    QByteArray recordText(QByteArrayView record, std::optional<std::int64_t> metadataID) const;
    Measurement recordOf(QByteArrayView record, std::optional<std::int64_t> metadataID) const;
    void overlappingRecords(const QString &metric, const TimeWindow &window,
                            const std::function<void(QByteArrayView, std::optional<std::int64_t>)> &take) const;
    const QByteArray &metadataText(std::int64_t id) const;
    std::int64_t metadataID(const QByteArray &text);
    [[noreturn]] void failWith(const QString &what) const;
    void execute(const char *sql) const;
    qint64 count(const char *table) const;
    qint64 userVersion() const;
    // The first column of the first row.
    qint64 single(const char *sql) const;
    void countAll();
    // Moves the measurements of an earlier version into a table without the key's index.
    void rebuildMeasurements();
    // Stores the hash of every measurement's key.
    void hashKeys();
    void loadKeys();
    // Packs the values of these days (metric, UTC day) again, or of every day.
    void packDays(const std::set<std::pair<QString, std::int64_t>> &days);
    void packAllDays();
    void packRows(Statement &rows, ReadingDayPacker &packer);
    ReadingDayPacker::Write dayWriter();

    QString m_path;
    sqlite3 *m_db = nullptr;
    mutable std::map<std::string, Prepared, std::less<>> m_statements;
    qint64 m_measurementCount = 0;
    qint64 m_workoutCount = 0;
    qint64 m_nutritionCount = 0;
    KeyRows m_keys;
    bool m_keysLoaded = false;
    QTimer m_pause;
    // The metadata texts by id and back; few, since the samples of one device share theirs.
    mutable std::map<std::int64_t, QByteArray> m_metadataTexts;
    std::map<QByteArray, std::int64_t> m_metadataIDs;
    mutable std::map<std::int64_t, JSONObject> m_metadataObjects;
    // Read whole for every nutrition answer; a few hundred entries, kept until the next upload.
    mutable std::optional<std::vector<HealthKitNutrition>> m_nutrition;
};

// Where the uploads of a state file are kept: beside it, "<name>.uploads.sqlite".
QString uploadStorePath(const QString &stateFile);

} // namespace brevaro::demo
