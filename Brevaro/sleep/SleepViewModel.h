#pragma once

#include "model/MeasurementRecords.h"
#include "model/RecordListModel.h"
#include "model/SleepWorkoutRecords.h"
#include "model/WallClock.h"
#include "sleep/SleepAudioNightChartModel.h"
#include "ui/MetricLineChartModel.h"
#include "ui/SleepNightGraphsModel.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <stop_token>
#include <vector>

namespace brevaro {

class SleepAudioFeature;
class SleepMonitoringControlsModel;
class TorvaneStore;

// One retained clip of the recordings card.
struct SleepRecordingRow
{
    QString eventId;
    QString label;
    // Date, time and length: "12.12.26 02:14:07 · 00:00:12".
    QString detail;
    // Play, or the hourglass while this clip loads.
    QString glyph;
    bool operator==(const SleepRecordingRow &) const = default;
};
BOOST_DESCRIBE_STRUCT(SleepRecordingRow, (), (eventId, label, detail, glyph))

// The sleep page: the two sleep tiles, the monitoring controls, the early-warning card and trend,
// the acoustic signals per night, the user's recordings, the 30-day sleep charts, the last night's
// graphs and the advice. Loads its own 30 days of series and nights when it is made, on a pull and
// after every upload of the monitor (the last refresh to finish wins); going away (the view-model
// is the page's) cancels what it still loads.
class SleepViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made from the store and the sleep-sound feature")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString durationTile READ durationTile NOTIFY summaryChanged)
    Q_PROPERTY(QString scoreTile READ scoreTile NOTIFY summaryChanged)
    Q_PROPERTY(brevaro::SleepMonitoringControlsModel *controls READ controls CONSTANT)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)
    // Early warning.
    Q_PROPERTY(QString warningCategory READ warningCategory NOTIFY dataChanged)
    Q_PROPERTY(QString warningScore READ warningScore NOTIFY dataChanged)
    Q_PROPERTY(qreal warningGauge READ warningGauge NOTIFY dataChanged)
    Q_PROPERTY(QString warningGaugeName READ warningGaugeName NOTIFY dataChanged)
    Q_PROPERTY(QString warningSignals READ warningSignals NOTIFY dataChanged)
    Q_PROPERTY(brevaro::MetricLineChartModel *warningTrend READ warningTrend CONSTANT)
    Q_PROPERTY(brevaro::SleepAudioNightChartModel *acousticChart READ acousticChart CONSTANT)
    // Recordings.
    Q_PROPERTY(bool showRecordings READ showRecordings NOTIFY recordingsChanged)
    Q_PROPERTY(QAbstractListModel *recordings READ recordingsModel CONSTANT)
    Q_PROPERTY(QString playlistTitle READ playlistTitle NOTIFY recordingsChanged)
    Q_PROPERTY(bool playlistEnabled READ playlistEnabled NOTIFY recordingsChanged)
    // The cards that show only with data, in page order.
    Q_PROPERTY(bool showsPauseIndex READ showsPauseIndex NOTIFY dataChanged)
    Q_PROPERTY(brevaro::MetricLineChartModel *pauseIndexChart READ pauseIndexChart CONSTANT)
    Q_PROPERTY(bool showsIrregularity READ showsIrregularity NOTIFY dataChanged)
    Q_PROPERTY(brevaro::MetricLineChartModel *irregularityTrend READ irregularityTrend CONSTANT)
    Q_PROPERTY(bool showsRespiration READ showsRespiration NOTIFY dataChanged)
    Q_PROPERTY(brevaro::MetricLineChartModel *respirationChart READ respirationChart CONSTANT)
    Q_PROPERTY(bool showsOxygen READ showsOxygen NOTIFY dataChanged)
    Q_PROPERTY(brevaro::MetricLineChartModel *oxygenChart READ oxygenChart CONSTANT)
    Q_PROPERTY(brevaro::SleepNightGraphsModel *lastNight READ lastNight CONSTANT)
    Q_PROPERTY(brevaro::MetricLineChartModel *durationChart READ durationChart CONSTANT)
    Q_PROPERTY(bool showsScore READ showsScore NOTIFY dataChanged)
    Q_PROPERTY(brevaro::MetricLineChartModel *scoreChart READ scoreChart CONSTANT)

public:
    // The metric keys the page loads, in the order of its loads.
    static const QStringList seriesMetrics;

    // `clock` ends the 30 days the page loads.
    SleepViewModel(TorvaneStore &store, SleepAudioFeature &feature, WallClock clock = {}, QObject *parent = nullptr);
    ~SleepViewModel() override;

    QString title() const { return QStringLiteral("Schlaf"); }
    QString durationTile() const;
    QString scoreTile() const;
    SleepMonitoringControlsModel *controls() const { return m_controls; }
    bool refreshing() const { return m_refreshes > 0; }
    QString warningCategory() const;
    QString warningScore() const;
    // -1 without a score.
    qreal warningGauge() const;
    QString warningGaugeName() const;
    // "Signale: …", or the hint when no signal is listed.
    QString warningSignals() const;
    MetricLineChartModel *warningTrend() const { return m_warningTrend; }
    SleepAudioNightChartModel *acousticChart() const { return m_acousticChart; }
    bool showRecordings() const;
    const std::vector<SleepRecordingRow> &recordings() const { return m_recordings.rows(); }
    QAbstractListModel *recordingsModel() { return &m_recordings; }
    QString playlistTitle() const;
    bool playlistEnabled() const;
    bool showsPauseIndex() const { return !m_pauseIndex->isEmpty(); }
    MetricLineChartModel *pauseIndexChart() const { return m_pauseIndex; }
    bool showsIrregularity() const { return !m_irregularityTrend->isEmpty(); }
    MetricLineChartModel *irregularityTrend() const { return m_irregularityTrend; }
    bool showsRespiration() const { return !m_respiration->isEmpty(); }
    MetricLineChartModel *respirationChart() const { return m_respiration; }
    bool showsOxygen() const { return !m_oxygen->isEmpty(); }
    MetricLineChartModel *oxygenChart() const { return m_oxygen; }
    SleepNightGraphsModel *lastNight() const { return m_lastNight; }
    MetricLineChartModel *durationChart() const { return m_duration; }
    bool showsScore() const { return !m_score->isEmpty(); }
    MetricLineChartModel *scoreChart() const { return m_score; }

    // A pull on the page: loads again (the page's first load starts with it).
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void togglePlaylist();
    Q_INVOKABLE void playRecording(const QString &eventID);

    // Loads the 30-day window and then the store's recordings; `stop` ends the loads.
    QCoro::Task<void> refreshNow(std::stop_token stop = {});
    const std::vector<Measurement> &series(const QString &metric) const;
    const std::vector<SleepNight> &sleepNights() const { return m_nights; }
    // One "sleep_duration" point per loaded night that has a session.
    const std::vector<Measurement> &durations() const { return m_durations; }

    // Takes the results of one refresh: the series in the order of seriesMetrics, and the nights.
    void setLoadedData(std::vector<std::vector<Measurement>> series, std::vector<SleepNight> nights);

Q_SIGNALS:
    void summaryChanged();
    void dataChanged();
    void recordingsChanged();
    void refreshingChanged();

private:
    QString summaryTile(const QString &metric) const;
    void rebuildRecordings();

    TorvaneStore &m_store;
    SleepAudioFeature &m_feature;
    WallClock m_clock;
    SleepMonitoringControlsModel *m_controls = nullptr;
    std::vector<std::vector<Measurement>> m_series;
    std::vector<SleepNight> m_nights;
    std::vector<Measurement> m_durations;
    // Children of the page model.
    MetricLineChartModel *m_warningTrend;
    MetricLineChartModel *m_irregularityTrend;
    MetricLineChartModel *m_pauseIndex;
    MetricLineChartModel *m_respiration;
    MetricLineChartModel *m_oxygen;
    MetricLineChartModel *m_duration;
    MetricLineChartModel *m_score;
    SleepAudioNightChartModel *m_acousticChart;
    SleepNightGraphsModel *m_lastNight;
    RowList<SleepRecordingRow> m_recordings;
    // Refreshes overlap (the last to finish wins); all of them end with the page.
    std::stop_source m_stop;
    int m_refreshes = 0;
};

} // namespace brevaro
