/*
 * Backs the QML sleep page. Each refresh loads ten measurement series and the sleep nights for the
 * 30 days ending at the injected clock. The results go into the chart models, and the
 * early-warning texts are derived from the latest early-warning measurement. The recording rows
 * are rebuilt from the playback's audio events whenever those events, the playlist state, the clip
 * being loaded or the store profile change. All refreshes share one stop_source, which the
 * destructor triggers, and a counter of running refreshes drives the refreshing property.
 */
#include "sleep/SleepViewModel.h"

#include "model/Iso8601.h"
#include "sleep/SleepAudioFeature.h"
#include "sleep/SleepMonitoringControlsModel.h"
#include "sleep/SleepPresentation.h"
#include "store/TorvaneStore.h"
#include "ui/AppLocale.h"
#include "ui/Formatting.h"
#include "ui/Symbols.h"

#include <QLocale>
#include <QTimeZone>

#include <algorithm>

namespace brevaro {

namespace {

// These are the indexes into m_series, and their order must match seriesMetrics. setLoadedData
// receives the results in load order and reads them back by these names. seriesCount is ten.
enum Series {
    score,
    snoring,
    pauses,
    breathing,
    pauseIndex,
    irregularity,
    earlyWarning,
    respiration,
    sleepRespiration,
    oxygen,
    seriesCount
};

const QColor orange(QStringLiteral("#ff9500"));
const QColor cyan(QStringLiteral("#32ade6"));
const QColor blue(QStringLiteral("#007aff"));
const QColor indigo(QStringLiteral("#5856d6"));
const QColor warningOrange = QColor::fromRgbF(0.98f, 0.58f, 0.25f);
const QColor accentGreen = QColor::fromRgbF(0.18f, 0.72f, 0.48f);

// One load of the window; a failure is an empty list.
QCoro::Task<std::vector<Measurement>> loadSeries(QPointer<TorvaneStore> store, QString metric, Timestamp from,
                                                 Timestamp to, std::stop_token stop)
{
    std::vector<Measurement> result;
    try {
        result = co_await store->fetchMeasurements(metric, from, to, false, stop);
    } catch (...) {
        // Any exception is absorbed here, so one failing metric leaves only its own series empty
        // instead of breaking the awaits in refreshNow.
        result.clear();
    }
    co_return result;
}

QCoro::Task<std::vector<SleepNight>> loadNights(QPointer<TorvaneStore> store, Timestamp from, Timestamp to,
                                                std::stop_token stop)
{
    std::vector<SleepNight> result;
    try {
        DataLoadToken token(*store);
        APIClient client = store->apiClient();
        client.stopToken = stop;
        // The nights are requested with the system time zone id, the same zone that toLocalTime
        // uses elsewhere on this page.
        const QString zone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
        SleepNights nights = co_await client.fetchSleepNights(from, to, zone);
        result = std::move(nights.nights);
    } catch (...) {
        result.clear();
    }
    co_return result;
}

} // namespace

// The order must follow the Series enum, because entry i is loaded into m_series[i].
const QStringList SleepViewModel::seriesMetrics{
    QStringLiteral("sleep_score"),
    QStringLiteral("sleep_sound_snoring"),
    QStringLiteral("sleep_sound_breathing_pause"),
    QStringLiteral("sleep_sound_breathing"),
    QStringLiteral("sleep_audio_breathing_pause_index"),
    QStringLiteral("sleep_audio_breathing_irregularity_score"),
    QStringLiteral("sleep_apnea_early_warning_score"),
    QStringLiteral("respiration_rate"),
    QStringLiteral("sleep_respiration_rate"),
    QStringLiteral("spo2"),
};

// m_series starts as seriesCount empty lists, so series() and the warning getters can index before
// any load has finished. rebuildRecordings runs once at the end, so the recordings card is filled
// without waiting for a signal.
SleepViewModel::SleepViewModel(TorvaneStore &store, SleepAudioFeature &feature, WallClock clock, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_feature(feature)
    , m_clock(std::move(clock))
    , m_controls(new SleepMonitoringControlsModel(store, feature, this))
    , m_series(seriesCount)
{
    const auto make = [this](const QString &label, const QColor &color, int maxPoints) {
        auto *chart = new MetricLineChartModel(this);
        chart->setLabel(label);
        chart->setColor(color);
        chart->setMaxPoints(maxPoints);
        return chart;
    };
    m_warningTrend = make(QStringLiteral("Trend"), warningOrange, -1);
    m_irregularityTrend = make(QStringLiteral("Trend"), warningOrange, -1);
    // Both trends are 0–100 scores.
    for (MetricLineChartModel *trend : {m_warningTrend, m_irregularityTrend}) {
        trend->setValueDomain(std::pair{0.0, 100.0});
        trend->setGuides({25, 50, 75});
    }
    m_pauseIndex = make(QStringLiteral("Kandidaten pro Stunde"), orange, -1);
    m_respiration = make(QStringLiteral("Atemzüge pro Minute"), cyan, -1);
    m_oxygen = make(QStringLiteral("SpO₂"), blue, 240);
    m_duration = make(QStringLiteral("Schlafdauer"), indigo, 60);
    m_score = make(QStringLiteral("Schlafgesundheit"), accentGreen, 60);
    m_acousticChart = new SleepAudioNightChartModel(this);
    m_lastNight = new SleepNightGraphsModel(this);
    connect(&m_store, &TorvaneStore::summaryChanged, this, &SleepViewModel::summaryChanged);
    // Each of the three playback signals rebuilds the whole row list, because every row's glyph
    // depends on the clip currently loading.
    for (auto signal : {&SleepAudioPlayback::sleepAudioEventsChanged,
                        &SleepAudioPlayback::sleepAudioPlaylistPlayingChanged,
                        &SleepAudioPlayback::sleepAudioPlaybackLoadingIDChanged})
        connect(&m_feature.playback(), signal, this, &SleepViewModel::rebuildRecordings);
    connect(&m_store, &TorvaneStore::profileChanged, this, &SleepViewModel::rebuildRecordings);
    rebuildRecordings();
    // Every upload brings new counts: load again.
    connect(m_feature.monitor(), &SleepAudioMonitor::lastUploadAtChanged, this, &SleepViewModel::refresh);
}

SleepViewModel::~SleepViewModel()
{
    // Every refresh receives a token from m_stop. Stopping it here makes running loads see the
    // stop, and their coroutines return once they find self gone.
    m_stop.request_stop();
}

QString SleepViewModel::summaryTile(const QString &metric) const
{
    const std::optional<HealthSummary> &summary = m_store.summary();
    if (!summary)
        return QStringLiteral("—");
    const auto found = summary->latest.find(metric);
    return found == summary->latest.end() ? QStringLiteral("—") : formatValue(found->second.value, found->second.unit);
}

QString SleepViewModel::durationTile() const
{
    return summaryTile(QStringLiteral("sleep_duration"));
}

QString SleepViewModel::scoreTile() const
{
    return summaryTile(QStringLiteral("sleep_score"));
}

const std::vector<Measurement> &SleepViewModel::series(const QString &metric) const
{
    // indexOf gives -1 for an unknown key, which is raised to 0, so an unknown metric returns the
    // sleep_score series.
    return m_series[static_cast<std::size_t>(std::max<qsizetype>(0, seriesMetrics.indexOf(metric)))];
}

QString SleepViewModel::warningCategory() const
{
    // Each warning getter scans the early-warning series again for its latest measurement, so all
    // of them agree after every dataChanged.
    return earlyWarningCategory(latestMeasurement(m_series[earlyWarning]));
}

QString SleepViewModel::warningScore() const
{
    return earlyWarningScoreText(latestMeasurement(m_series[earlyWarning]));
}

qreal SleepViewModel::warningGauge() const
{
    return earlyWarningGaugeValue(latestMeasurement(m_series[earlyWarning])).value_or(-1.0);
}

QString SleepViewModel::warningGaugeName() const
{
    const std::optional<double> value = earlyWarningGaugeValue(latestMeasurement(m_series[earlyWarning]));
    if (!value)
        return QStringLiteral("Noch kein experimenteller Frühwarntrend");
    // Example: a gauge value of 74.6 is read as "Experimenteller Frühwarntrend 75 von 100".
    return QStringLiteral("Experimenteller Frühwarntrend ") + QString::number(std::lround(*value))
        + QStringLiteral(" von 100");
}

QString SleepViewModel::warningSignals() const
{
    const QStringList labels = earlyWarningSignalLabels(latestMeasurement(m_series[earlyWarning]));
    if (labels.isEmpty())
        return QStringLiteral("Der Trend erscheint, sobald mindestens ein nächtliches Signal aus "
                              "Atempause-Kandidaten, Schnarchen oder ausreichend dichter SpO₂ vorliegt.");
    return QStringLiteral("Signale: ") + labels.join(QStringLiteral(", "));
}

bool SleepViewModel::showRecordings() const
{
    return m_store.profile().sleepAudioRetainRecordings;
}

void SleepViewModel::rebuildRecordings()
{
    std::vector<SleepRecordingRow> rows;
    const std::optional<QString> &loading = m_feature.playback().sleepAudioPlaybackLoadingID();
    for (const SleepAudioEvent &event : m_feature.playback().sleepAudioEvents()) {
        // Events without audio are skipped before the cap is checked, so the 100 rows are all
        // playable clips.
        if (!event.hasAudio)
            continue;
        if (rows.size() == 100)
            break;
        const QDateTime at = toQDateTime(event.recordedAt).toLocalTime();
        rows.push_back({event.id, sleepRecordingLabel(event.classification),
                        formatDateTime(at, DateStyle::Abbreviated, TimeStyle::Standard) + QStringLiteral(" · ")
                            + formatDuration(event.durationSeconds),
                        symbolGlyph(loading == event.id ? u"hourglass" : u"play.circle.fill")});
    }
    m_recordings.setRows(std::move(rows));
    Q_EMIT recordingsChanged();
}

QString SleepViewModel::playlistTitle() const
{
    return m_feature.playback().sleepAudioPlaylistPlaying() ? QStringLiteral("Wiedergabe beenden")
                                               : QStringLiteral("Alle Aufnahmen nacheinander abspielen");
}

bool SleepViewModel::playlistEnabled() const
{
    const auto &events = m_feature.playback().sleepAudioEvents();
    // This looks at every event, not just the 100 listed, so the playlist can be enabled by clips
    // that are not shown.
    return std::any_of(events.begin(), events.end(), [](const SleepAudioEvent &e) { return e.hasAudio; });
}

void SleepViewModel::refresh()
{
    refreshNow(m_stop.get_token());
}

void SleepViewModel::togglePlaylist()
{
    m_feature.playback().toggleSleepAudioPlaylist();
}

void SleepViewModel::playRecording(const QString &eventID)
{
    m_feature.playback().playSleepAudioClip(eventID);
}

QCoro::Task<void> SleepViewModel::refreshNow(std::stop_token stop)
{
    QPointer<SleepViewModel> self(this);
    // The post-increment emits only on the change from zero to one running refresh; the decrement
    // at the end emits only on the return to zero.
    if (m_refreshes++ == 0)
        Q_EMIT refreshingChanged();
    QPointer<TorvaneStore> store(&m_store);
    const QDateTime now = m_clock.dateTime();
    QDateTime start = now.addDays(-30);
    // If going back 30 days gives an invalid time, the window shrinks to start at now.
    if (!start.isValid())
        start = now;
    const Timestamp from = fromQDateTime(start);
    const Timestamp to = fromQDateTime(now);
    // Eleven loads at once; each failure is an empty list.
    std::vector<QCoro::Task<std::vector<Measurement>>> loads;
    loads.reserve(seriesCount);
    for (const QString &metric : seriesMetrics)
        loads.push_back(loadSeries(store, metric, from, to, stop));
    QCoro::Task<std::vector<SleepNight>> nightsLoad = loadNights(store, from, to, stop);
    std::vector<std::vector<Measurement>> results;
    // The loads are awaited in list order, so results stays in seriesMetrics order whatever order
    // the fetches finish in.
    for (auto &load : loads) {
        std::vector<Measurement> result = co_await std::move(load);
        results.push_back(std::move(result));
    }
    std::vector<SleepNight> nights = co_await std::move(nightsLoad);
    // The model can be destroyed while suspended. In that case no member is touched again,
    // including the refresh counter.
    if (!self)
        co_return;
    // Cancelled loads came back empty: what the page had stays.
    if (store && !stop.stop_requested()) {
        setLoadedData(std::move(results), std::move(nights));
        // The recordings load after the series are applied. It suspends again, which is why self
        // is checked a second time.
        co_await m_feature.playback().loadSleepAudioEvents();
        if (!self)
            co_return;
    }
    if (--m_refreshes == 0)
        Q_EMIT refreshingChanged();
}

void SleepViewModel::setLoadedData(std::vector<std::vector<Measurement>> series, std::vector<SleepNight> nights)
{
    // Missing series are padded with empty lists and extra ones are dropped, so indexing by Series
    // stays in range.
    series.resize(seriesCount);
    m_series = std::move(series);
    m_nights = std::move(nights);
    m_durations.clear();
    for (const SleepNight &night : m_nights) {
        // Nights for which sleepDurationMeasurement gives nothing add no duration point.
        if (std::optional<Measurement> m = sleepDurationMeasurement(night))
            m_durations.push_back(std::move(*m));
    }
    m_warningTrend->setMeasurements(m_series[earlyWarning]);
    m_irregularityTrend->setMeasurements(m_series[irregularity]);
    m_pauseIndex->setMeasurements(m_series[pauseIndex]);
    // The sleep-specific respiration rate is preferred; the general respiration_rate is used only
    // when the sleep series is empty.
    m_respiration->setMeasurements(m_series[sleepRespiration].empty() ? m_series[respiration] : m_series[sleepRespiration]);
    m_oxygen->setMeasurements(m_series[oxygen]);
    m_duration->setMeasurements(m_durations);
    m_score->setMeasurements(m_series[score]);
    m_acousticChart->setPoints(acousticNightPoints(m_series[snoring], m_series[pauses], m_series[breathing], m_nights));
    m_lastNight->setNight(SleepNight::latest(m_nights));
    Q_EMIT dataChanged();
}

} // namespace brevaro
