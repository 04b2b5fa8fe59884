#pragma once

#include "healthkit/HealthKitCatalog.h"
#include "healthkit/HealthKitConversions.h"
#include "model/HealthKitUploadRecords.h"
#include "platform/healthstore/HealthStore.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace brevaro {

// Moves the three lists of `part` to the end of those of `into`.
void appendImport(HealthKitImport &into, HealthKitImport part);

// Reads the health store for the upload: windows of samples, workouts with route and heart rate,
// and daily nutrition totals. The blocking reads run on any thread (each thread has its own
// connection); readSamples runs them on a worker and is awaited from the main thread.
class HealthKitReader
{
public:
    explicit HealthKitReader(std::shared_ptr<HealthStore> store);

    const std::shared_ptr<HealthStore> &store() const { return m_store; }

    // Samples of the type starting inside [since, until), ascending by start, no limit.
    std::vector<HealthSample> query(const HealthType &type, Timestamp since, Timestamp until) const;
    std::vector<HealthSample> query(const HealthSampleQuery &predicate) const;
    std::vector<HealthKitWorkoutTrackPoint> locations(const HealthSample &workout) const;
    std::vector<TimedHeartRate> heartRates(const HealthSample &workout) const;
    // One total per calendar day and source. Whole local days are read, also at the window's
    // ends, so that no day's total is uploaded from part of its samples.
    std::vector<HealthKitNutrition> readNutrition(Timestamp since, Timestamp until) const;

    // Everything of the wanted streams (all when absent) in the window, as upload records.
    HealthKitImport readSamplesNow(const std::optional<QSet<QString>> &streams, Timestamp start, Timestamp end) const;
    QCoro::Task<HealthKitImport> readSamples(std::optional<QSet<QString>> streams, Timestamp start, Timestamp end) const;

    // The stream's samples inserted after `anchor` whose start lies in [since, until), as upload
    // records: what reached the store after the window that covers them had been read. Nutrition
    // comes as the totals of the days those samples fall on.
    HealthKitImport readAddedSamplesNow(const QString &stream, qint64 anchor, Timestamp since, Timestamp until) const;

private:
    friend class HealthKitWindowPages;

    // Where a paged read of one type's window stands: after which (start, anchor) the next page
    // begins, how many rows a page takes, and whether the last page reached the window's end.
    struct WindowPage
    {
        std::optional<std::pair<HealthTime, qint64>> after;
        int rows = 0;
        bool exhausted = false;
    };
    // The samples starting in [start, end) (with `page`, only its next rows; with `addedAfter`,
    // only those inserted after that anchor) by start, then insertion.
    static HealthSampleQuery windowQuery(const HealthType &type, Timestamp start, Timestamp end, const WindowPage *page,
                                         std::optional<qint64> addedAfter);
    void visitWindow(const HealthType &type, Timestamp start, Timestamp end, WindowPage *page,
                     std::optional<qint64> addedAfter, const std::function<void(const HealthSample &)> &visit) const;
    // The type's samples starting in [start, end) as upload measurements, appended to `target`;
    // with `page`, only its next rows.
    void appendMeasurements(const QuantityCatalogRow &row, Timestamp start, Timestamp end,
                            std::vector<HealthKitMeasurement> &target, bool reserve, WindowPage *page = nullptr,
                            std::optional<qint64> addedAfter = std::nullopt) const;
    void appendSleepStages(Timestamp start, Timestamp end, std::vector<HealthKitMeasurement> &target,
                           WindowPage *page = nullptr, std::optional<qint64> addedAfter = std::nullopt) const;
    // The measurements a workout's summary and track draw on, over its whole span.
    std::vector<HealthKitMeasurement> workoutDetails(const HealthSample &workout) const;
    HealthKitWorkout makeWorkout(const HealthSample &workout, const std::vector<HealthKitMeasurement> &details) const;

    std::shared_ptr<HealthStore> m_store;
};

// One window of the upload read a page at a time, in the order a whole read gives: the
// measurement streams one after the other, each by start and then by insertion, so that a dense
// window never sits in memory whole. Workouts and nutrition totals (few per window) come whole.
// Used from one thread at a time.
class HealthKitWindowPages
{
public:
    HealthKitWindowPages(std::shared_ptr<HealthStore> store, const std::optional<QSet<QString>> &streams, Timestamp start,
                         Timestamp end);
    // The samples of the streams inserted after `addedAfter` whose start lies between the stream's
    // own lower bound and `until`, in the same order: what reached the store after the windows
    // covering them had been read. Workouts and nutrition come as readAddedSamplesNow gives them.
    HealthKitWindowPages(std::shared_ptr<HealthStore> store, const std::vector<std::pair<QString, Timestamp>> &streamsSince,
                         qint64 addedAfter, Timestamp until);

    // The window's workouts and nutrition totals.
    HealthKitImport readWorkoutsAndNutritionNow() const;
    // Appends the next measurements to `target`, at least `count` unless the window ends first
    // (a negative count: all of them). False once the window has nothing more.
    bool readMeasurementsNow(std::vector<HealthKitMeasurement> &target, qsizetype count);
    struct Page
    {
        HealthKitImport records;
        bool more = false;
    };
    // The next page on a worker: at least `count` measurements, the first page also with the
    // window's workouts and nutrition totals (one hop for a window that fits into a page), and
    // whether more measurements follow.
    static QCoro::Task<Page> readPage(std::shared_ptr<HealthKitWindowPages> pages, qsizetype count);
    // The first pages of several windows, read one after the other in one worker call up to the
    // first that holds anything (at least the first window's); each window's readPage then hands
    // its page over without a hop. An empty window takes no hop of its own.
    static QCoro::Task<void> readFirstPages(std::vector<std::shared_ptr<HealthKitWindowPages>> windows, qsizetype count);
    // Whether the next page was read ahead.
    bool hasPageReadAhead() const { return m_readAhead.has_value(); }

private:
    Page readPageNow(qsizetype count);

    HealthKitReader m_reader;
    std::optional<QSet<QString>> m_streams;
    Timestamp m_start;
    Timestamp m_end;
    // The lower bound of the workouts and nutrition streams of added samples.
    std::vector<std::pair<QString, Timestamp>> m_addedWholeStreams;
    std::optional<qint64> m_addedAfter;
    // The measurement sources in order: quantity catalogue rows, then sleep (-1), each with the
    // start of its part of the window.
    struct Source
    {
        int row = -1;
        Timestamp start;
    };
    std::vector<Source> m_sources;
    size_t m_source = 0;
    HealthKitReader::WindowPage m_page;
    bool m_firstPage = true;
    std::optional<Page> m_readAhead;
};

} // namespace brevaro
