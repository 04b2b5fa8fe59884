#include "sleep/SleepPageModel.h"

#include "model/Iso8601.h"
#include "sleep/SleepAudioFeature.h"
#include "sleep/SleepMonitoringControlsModel.h"
#include "sleep/SleepPresentation.h"
#include "store/TorvaneStore.h"
#include "ui/Formatting.h"

#include <QLocale>
#include <QTimeZone>

#include <algorithm>

namespace brevaro {

namespace {

using namespace std::chrono;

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
                                                 Timestamp to)
{
    std::vector<Measurement> result;
    try {
        result = co_await store->fetchMeasurements(metric, from, to, false);
    } catch (...) {
        result.clear();
    }
    co_return result;
}

QCoro::Task<std::vector<SleepNight>> loadNights(QPointer<TorvaneStore> store, Timestamp from, Timestamp to)
{
    std::vector<SleepNight> result;
    try {
        TorvaneStore::LoadToken token(*store);
        const APIClient client = store->apiClient();
        const QString zone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
        SleepNights nights = co_await client.fetchSleepNights(from, to, zone);
        result = std::move(nights.nights);
    } catch (...) {
        result.clear();
    }
    co_return result;
}

QString durationText(double minutes)
{
    return formatDuration(minutes * 60);
}

QVariantMap chartEntry(const QString &title, MetricLineChartModel *chart, const QString &note = {}, bool trend = false)
{
    return {{QStringLiteral("title"), title},
            {QStringLiteral("chart"), QVariant::fromValue(chart)},
            {QStringLiteral("note"), note},
            {QStringLiteral("trend"), trend}};
}

QString sessionLine(const SleepSession &session)
{
    const QString total = durationText(sleepTotalMinutes(session));
    if (session.endAt <= session.startAt)
        return QStringLiteral("Schlafdauer · ") + total + QStringLiteral(" · Uhrzeiten nicht übermittelt");
    const QLocale german(QLocale::German, QLocale::Germany);
    const auto clock = [&](Timestamp t) { return german.toString(toQDateTime(t).toLocalTime(), QStringLiteral("HH:mm")); };
    return clock(session.startAt) + u'–' + clock(session.endAt) + QStringLiteral(" · ") + total;
}

QVariantMap sessionEntry(const SleepSession &session, const std::vector<Measurement> &audioEvents)
{
    QVariantMap entry{
        {QStringLiteral("source"), session.sourceName},
        {QStringLiteral("line"), sessionLine(session)},
        {QStringLiteral("preferred"), session.preferred},
        {QStringLiteral("inBed"), session.timeInBedMinutes > 0 ? durationText(session.timeInBedMinutes)
                                                              : QStringLiteral("Nicht übermittelt")},
        {QStringLiteral("slept"), durationText(sleepTotalMinutes(session))},
        {QStringLiteral("hasStages"), !session.stages.empty()},
        {QStringLiteral("note"), QString()},
        {QStringLiteral("segments"), QVariantList()},
        {QStringLiteral("markers"), QVariantList()},
        {QStringLiteral("legend"), QVariantList()},
        {QStringLiteral("audioLine"), QString()},
    };
    if (session.stages.empty()) {
        entry[QStringLiteral("note")] = QStringLiteral("Für diese Nacht wurde die Schlafdauer übertragen. Schlafphasen "
                                                       "liegen von dieser Quelle noch nicht vor.");
        return entry;
    }
    if (sleepTotalMinutes(session) > session.sleepMinutes + 5)
        entry[QStringLiteral("note")] = QStringLiteral("Die Phasen erfassen ") + durationText(session.sleepMinutes)
            + QStringLiteral(" Schlaf; die Quelle meldet insgesamt ") + durationText(sleepTotalMinutes(session))
            + u'.';

    // The bar: segments and markers as fractions of its width.
    const std::vector<Measurement> stages = displayedSleepStages(session.stages);
    QVariantList segments;
    QVariantList markers;
    QStringList audioNames;
    std::map<QString, double> totals;
    if (!stages.empty()) {
        Timestamp start = stages.front().startAt;
        Timestamp end = stages.front().endAt;
        for (const Measurement &stage : stages) {
            start = std::min(start, stage.startAt);
            end = std::max(end, stage.endAt);
            totals[sleepStageKind(stage)] += std::max(0.0, duration<double>(stage.endAt - stage.startAt).count());
        }
        if (end > start) {
            const double span = std::max(1.0, duration<double>(end - start).count());
            for (const Measurement &stage : stages)
                segments.append(QVariantMap{
                    {QStringLiteral("x"), duration<double>(stage.startAt - start).count() / span},
                    {QStringLiteral("width"), duration<double>(stage.endAt - stage.startAt).count() / span},
                    {QStringLiteral("color"), sleepStageColor(stage)}});
            for (const Measurement &event : audioEvents) {
                if (event.startAt < start - hours(1) || event.startAt > end + hours(1))
                    continue;
                markers.append(QVariantMap{
                    {QStringLiteral("x"), std::clamp(duration<double>(event.startAt - start).count() / span, 0.0, 1.0)},
                    {QStringLiteral("color"), sleepAudioEventColor(event)},
                    {QStringLiteral("label"), sleepAudioEventLabel(event)}});
                audioNames << sleepAudioEventLabel(event);
            }
        }
    }
    QVariantList legend;
    for (const auto &[name, kind, color] : {std::tuple{"Wach", "awake", orange}, std::tuple{"Leicht/Kern", "core", blue},
                                             std::tuple{"Tief", "deep", indigo},
                                             std::tuple{"REM", "rem", QColor(QStringLiteral("#ff2d55"))}})
        legend.append(QVariantMap{{QStringLiteral("text"), QString::fromUtf8(name) + QStringLiteral(" · ")
                                                               + formatDuration(totals[QString::fromLatin1(kind)])},
                                  {QStringLiteral("color"), color}});
    entry[QStringLiteral("segments")] = segments;
    entry[QStringLiteral("markers")] = markers;
    entry[QStringLiteral("legend")] = legend;
    entry[QStringLiteral("audioLine")] =
        audioNames.isEmpty() ? QString() : QStringLiteral("Audio: ") + audioNames.join(QStringLiteral(", "));
    return entry;
}

} // namespace

const QStringList SleepPageModel::seriesMetrics{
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

SleepPageModel::SleepPageModel(TorvaneStore &store, SleepAudioFeature &feature, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_feature(feature)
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
    m_warningTrend->setValueDomain(std::pair{0.0, 100.0});
    m_irregularityTrend->setValueDomain(std::pair{0.0, 100.0});
    m_pauseIndex = make(QStringLiteral("Kandidaten pro Stunde"), orange, -1);
    m_respiration = make(QStringLiteral("Atemzüge pro Minute"), cyan, -1);
    m_oxygen = make(QStringLiteral("SpO₂"), blue, 240);
    m_duration = make(QStringLiteral("Schlafdauer"), indigo, 60);
    m_score = make(QStringLiteral("Schlafgesundheit"), accentGreen, 60);
    m_acousticChart = new SleepAudioNightChartModel(this);
    connect(&m_store, &TorvaneStore::summaryChanged, this, &SleepPageModel::summaryChanged);
    for (auto signal : {&SleepAudioPlayback::sleepAudioEventsChanged,
                        &SleepAudioPlayback::sleepAudioPlaylistPlayingChanged,
                        &SleepAudioPlayback::sleepAudioPlaybackLoadingIDChanged})
        connect(&m_feature.playback(), signal, this, &SleepPageModel::recordingsChanged);
    connect(&m_store, &TorvaneStore::profileChanged, this, &SleepPageModel::recordingsChanged);
    // Every upload brings new counts: load again.
    connect(m_feature.monitor(), &SleepAudioMonitor::lastUploadAtChanged, this, &SleepPageModel::refresh);
}

SleepPageModel::~SleepPageModel() = default;

QString SleepPageModel::summaryTile(const QString &metric) const
{
    const std::optional<HealthSummary> &summary = m_store.summary();
    if (!summary)
        return QStringLiteral("—");
    const auto found = summary->latest.find(metric);
    return found == summary->latest.end() ? QStringLiteral("—") : formatValue(found->second.value, found->second.unit);
}

QString SleepPageModel::durationTile() const
{
    return summaryTile(QStringLiteral("sleep_duration"));
}

QString SleepPageModel::scoreTile() const
{
    return summaryTile(QStringLiteral("sleep_score"));
}

const std::vector<Measurement> &SleepPageModel::series(const QString &metric) const
{
    return m_series[static_cast<std::size_t>(std::max<qsizetype>(0, seriesMetrics.indexOf(metric)))];
}

QString SleepPageModel::warningCategory() const
{
    return earlyWarningCategory(latestMeasurement(m_series[earlyWarning]));
}

QString SleepPageModel::warningScore() const
{
    return earlyWarningScoreText(latestMeasurement(m_series[earlyWarning]));
}

qreal SleepPageModel::warningGauge() const
{
    return earlyWarningGaugeValue(latestMeasurement(m_series[earlyWarning])).value_or(-1.0);
}

QString SleepPageModel::warningGaugeName() const
{
    const std::optional<double> value = earlyWarningGaugeValue(latestMeasurement(m_series[earlyWarning]));
    if (!value)
        return QStringLiteral("Noch kein experimenteller Frühwarntrend");
    return QStringLiteral("Experimenteller Frühwarntrend ") + QString::number(std::lround(*value))
        + QStringLiteral(" von 100");
}

QString SleepPageModel::warningSignals() const
{
    const QStringList labels = earlyWarningSignalLabels(latestMeasurement(m_series[earlyWarning]));
    if (labels.isEmpty())
        return QStringLiteral("Der Trend erscheint, sobald mindestens ein nächtliches Signal aus "
                              "Atempause-Kandidaten, Schnarchen oder ausreichend dichter SpO₂ vorliegt.");
    return QStringLiteral("Signale: ") + labels.join(QStringLiteral(", "));
}

bool SleepPageModel::showRecordings() const
{
    return m_store.profile().sleepAudioRetainRecordings;
}

QVariantList SleepPageModel::recordings() const
{
    QVariantList rows;
    const QLocale locale;
    const std::optional<QString> &loading = m_feature.playback().sleepAudioPlaybackLoadingID();
    for (const SleepAudioEvent &event : m_feature.playback().sleepAudioEvents()) {
        if (!event.hasAudio)
            continue;
        if (rows.size() == 100)
            break;
        const QDateTime at = toQDateTime(event.recordedAt).toLocalTime();
        rows.append(QVariantMap{
            {QStringLiteral("id"), event.id},
            {QStringLiteral("label"), sleepRecordingLabel(event.classification)},
            {QStringLiteral("detail"), locale.toString(at.date(), QLocale::ShortFormat) + u' '
                                           + locale.toString(at.time(), QStringLiteral("HH:mm:ss"))
                                           + QStringLiteral(" · ") + formatDuration(event.durationSeconds)},
            {QStringLiteral("symbol"), loading == event.id ? QStringLiteral("hourglass") : QStringLiteral("play.circle.fill")},
        });
    }
    return rows;
}

QString SleepPageModel::playlistTitle() const
{
    return m_feature.playback().sleepAudioPlaylistPlaying() ? QStringLiteral("Wiedergabe beenden")
                                               : QStringLiteral("Alle Aufnahmen nacheinander abspielen");
}

bool SleepPageModel::playlistEnabled() const
{
    const auto &events = m_feature.playback().sleepAudioEvents();
    return std::any_of(events.begin(), events.end(), [](const SleepAudioEvent &e) { return e.hasAudio; });
}

QVariantList SleepPageModel::charts() const
{
    QVariantList list;
    if (!m_series[pauseIndex].empty())
        list.append(chartEntry(QStringLiteral("Atempause-Kandidaten · pro Überwachungsstunde"),
                               m_pauseIndex));
    if (!m_series[irregularity].empty())
        list.append(chartEntry(QStringLiteral("Akustischer Atemstörungs-Trend · 30 Tage"), m_irregularityTrend, {},
                               true));
    if (!m_respiration->isEmpty())
        list.append(chartEntry(QStringLiteral("Atemfrequenz im Schlaf · 30 Tage"),
                               m_respiration));
    if (!m_series[oxygen].empty())
        list.append(chartEntry(QStringLiteral("Sauerstoffsättigung · 30 Tage"), m_oxygen,
                               QStringLiteral("Wearable-SpO₂ ist ein ergänzendes Signal. Einzelne oder lückenhafte "
                                              "Messungen ergeben keinen Sauerstoffentsättigungsindex.")));
    return list;
}

QVariantList SleepPageModel::lowerCharts() const
{
    QVariantList list{chartEntry(QStringLiteral("Schlafdauer · 30 Tage"), m_duration)};
    if (!m_series[score].empty())
        list.append(chartEntry(QStringLiteral("Schlafgesundheit · 30 Tage"), m_score));
    return list;
}

std::optional<SleepNight> SleepPageModel::lastNight() const
{
    return SleepNight::latest(m_nights);
}

bool SleepPageModel::hasNight() const
{
    return lastNight().has_value();
}

QString SleepPageModel::nightTitle() const
{
    const std::optional<SleepNight> night = lastNight();
    return night ? QStringLiteral("Nacht zum ") + night->displayDate() : QString();
}

QVariantList SleepPageModel::nightSessions() const
{
    QVariantList sessions;
    const std::optional<SleepNight> night = lastNight();
    if (!night)
        return sessions;
    for (const SleepSession &session : night->sessions) {
        QVariantMap entry = sessionEntry(session, night->audioEvents);
        entry[QStringLiteral("divider")] = session.id != night->sessions.back().id;
        sessions.append(entry);
    }
    return sessions;
}

QString SleepPageModel::nightAudioNote() const
{
    const std::optional<SleepNight> night = lastNight();
    if (!night || night->audioEvents.empty())
        return {};
    const std::size_t count = night->audioEvents.size();
    return QString::number(count) + QStringLiteral(" Audioereignis") + (count == 1 ? QString() : QStringLiteral("se"))
        + QStringLiteral(" zeitlich mit dieser Schlafnacht zusammengeführt");
}

void SleepPageModel::refresh()
{
    refreshNow();
}

void SleepPageModel::togglePlaylist()
{
    m_feature.playback().toggleSleepAudioPlaylist();
}

void SleepPageModel::playRecording(const QString &eventID)
{
    m_feature.playback().playSleepAudioClip(eventID);
}

QCoro::Task<void> SleepPageModel::refreshNow()
{
    QPointer<SleepPageModel> self(this);
    QPointer<TorvaneStore> store(&m_store);
    const QDateTime now = QDateTime::currentDateTime();
    QDateTime start = now.addDays(-30);
    if (!start.isValid())
        start = now;
    const Timestamp from = fromQDateTime(start);
    const Timestamp to = fromQDateTime(now);
    // Eleven loads at once; each failure is an empty list.
    std::vector<QCoro::Task<std::vector<Measurement>>> loads;
    loads.reserve(seriesCount);
    for (const QString &metric : seriesMetrics)
        loads.push_back(loadSeries(store, metric, from, to));
    QCoro::Task<std::vector<SleepNight>> nightsLoad = loadNights(store, from, to);
    std::vector<std::vector<Measurement>> results;
    for (auto &load : loads) {
        std::vector<Measurement> result = co_await std::move(load);
        results.push_back(std::move(result));
    }
    std::vector<SleepNight> nights = co_await std::move(nightsLoad);
    if (!self || !store)
        co_return;
    setLoadedData(std::move(results), std::move(nights));
    co_await m_feature.playback().loadSleepAudioEvents();
}

void SleepPageModel::setLoadedData(std::vector<std::vector<Measurement>> series, std::vector<SleepNight> nights)
{
    series.resize(seriesCount);
    m_series = std::move(series);
    m_nights = std::move(nights);
    m_durations.clear();
    for (const SleepNight &night : m_nights) {
        if (std::optional<Measurement> m = sleepDurationMeasurement(night))
            m_durations.push_back(std::move(*m));
    }
    m_warningTrend->setMeasurements(m_series[earlyWarning]);
    m_irregularityTrend->setMeasurements(m_series[irregularity]);
    m_pauseIndex->setMeasurements(m_series[pauseIndex]);
    m_respiration->setMeasurements(m_series[sleepRespiration].empty() ? m_series[respiration] : m_series[sleepRespiration]);
    m_oxygen->setMeasurements(m_series[oxygen]);
    m_duration->setMeasurements(m_durations);
    m_score->setMeasurements(m_series[score]);
    m_acousticChart->setPoints(acousticNightPoints(m_series[snoring], m_series[pauses], m_series[breathing], m_nights));
    Q_EMIT dataChanged();
}

} // namespace brevaro
