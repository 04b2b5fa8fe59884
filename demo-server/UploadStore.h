#pragma once

#include "demo-server/HealthViews.h"
#include "demo-server/MeasurementRuns.h"
#include "demo-server/ReadingDays.h"

#include "model/HealthKitUploadRecords.h"
#include "model/MeasurementRecords.h"
#include "model/SleepWorkoutRecords.h"
#include "model/Timestamp.h"

#include <QByteArray>
#include <QMultiHash>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace brevaro::demo {

// Without an upload for this long, the store copies its log back into the file and empties it.
inline constexpr std::chrono::milliseconds uploadPause{2000};

// Every upload comes from Apple Health.
inline const QString uploadedSource = QStringLiteral("apple_health");

// One uploaded value as it is stored: the record without its metadata (and without its id when
// its key gives it), and the metadata's JSON text apart (empty: none). The samples of one device
// share their metadata, which is kept once.
struct UploadedMeasurement
{
    QString key;
    Measurement value;
    QByteArray metadata;
};

// One uploaded workout as it is stored: the record without its track, and the track packed apart
// (empty: none).
struct UploadedWorkout
{
    QString key;
    Workout workout;
    QByteArray track;
};

// A stored value as the server answers with it: its JSON text, and when it starts.
struct MeasurementText
{
    Timestamp startAt{};
    QByteArray json;
};

// The Apple Health uploads, kept in SQLite: each request's values packed into one run of rows
// (MeasurementRuns.h), and each metric's values packed per day (ReadingDays.h), the only index the
// reads walk. A start opens the file without reading it, and the reads touch only the days and runs
// they answer with. A sample sent again replaces the earlier one (same key) and keeps its row,
// found through the keys' hashes held in memory from the first upload after a start on. Used from
// one thread.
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
    void add(std::vector<UploadedMeasurement> measurements, const std::vector<UploadedWorkout> &workouts,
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
    // The metric's values whose time overlaps the window, oldest first, each with its text (the
    // value itself without its metadata).
    std::vector<TextedMeasurement> overlapping(const QString &metric, const TimeWindow &window) const;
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
    // Counts the uploads that changed the nutrition entries.
    qint64 nutritionRevision() const { return m_nutritionRevision; }

private:
    class Statement;
    class DayCursor;
    class DayChanges;
    using Run = std::pair<std::int64_t, std::shared_ptr<const MeasurementRun>>; // its first row, its values
    void close();
    // Every metric that has or had a value, in order.
    std::vector<QString> metrics() const;
    // Each such metric's longest value (its end after its start), in microseconds.
    const std::map<QString, std::int64_t> &spans() const;
    // The run that holds a row.
    Run runOf(std::int64_t row) const;
    StoredMeasurement stored(std::int64_t row) const;
    // A value as it is answered: its JSON text with its metadata, or decoded with it.
    QByteArray textOf(const StoredMeasurement &stored) const;
    Measurement measurementOf(const StoredMeasurement &stored) const;
    const QByteArray &metadataText(std::int64_t id) const;
    std::int64_t metadataID(const QByteArray &text);
    [[noreturn]] void failWith(const QString &what) const;
    void execute(const char *sql) const;
    qint64 count(const char *table) const;
    qint64 userVersion() const;
    // The first column of the first row.
    qint64 single(const char *sql) const;
    void countAll();
    // Packs the rows of an earlier version into runs and drops their table.
    void takeOverMeasurements(qint64 version);
    void compact();
    void putRun(std::int64_t first, std::span<const StoredMeasurement> values);
    void loadKeys();
    // Packs the values of the days an upload changed again, or of every row of an earlier version.
    void packDays(const DayChanges &changes);
    void packAllDays();
    ReadingDayPacker::Write dayWriter();

    QString m_path;
    sqlite3 *m_db = nullptr;
    qint64 m_measurementCount = 0;
    qint64 m_workoutCount = 0;
    qint64 m_nutritionCount = 0;
    // The row the next new value gets.
    std::int64_t m_nextRow = 1;
    // The rows by the hash of their key (uploadKeyHash), read at the first upload after a start. A
    // unique index on the keys themselves was reached at random by every upload: each request of a
    // few hundred values changed as many of its pages, which the commit then wrote out. Keys that
    // share a hash are told apart by the key stored in the row.
    QMultiHash<std::uint64_t, std::int64_t> m_keys;
    bool m_keysLoaded = false;
    mutable std::unique_ptr<Statement> m_runQuery;
    // Runs read lately, by their first row: the reads of an answer mostly walk a few of them.
    mutable std::map<std::int64_t, std::shared_ptr<const MeasurementRun>> m_runs;
    mutable std::optional<std::map<QString, std::int64_t>> m_spans;
    QTimer m_pause;
    // The metadata texts by id and back; few, since the samples of one device share theirs.
    mutable std::map<std::int64_t, QByteArray> m_metadataTexts;
    std::map<QByteArray, std::int64_t> m_metadataIDs;
    mutable std::map<std::int64_t, JSONObject> m_metadataObjects;
    // Read whole for the nutrition answers, and kept until an upload changes them.
    mutable std::optional<std::vector<HealthKitNutrition>> m_nutrition;
    qint64 m_nutritionRevision = 0;
};

// The hash of an uploaded value's key that the store keeps beside its row: FNV-1a over its UTF-8.
// Stored, so it never changes.
std::uint64_t uploadKeyHash(const QString &key);

// Where the uploads of a state file are kept: beside it, "<name>.uploads.sqlite".
QString uploadStorePath(const QString &stateFile);

} // namespace brevaro::demo
