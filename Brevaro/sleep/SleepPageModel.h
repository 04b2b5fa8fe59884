#pragma once

#include "model/MeasurementRecords.h"
#include "model/SleepWorkoutRecords.h"
#include "sleep/SleepAudioNightChartModel.h"
#include "ui/MetricLineChartModel.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace brevaro {

class SleepAudioFeature;
class SleepMonitoringControlsModel;
class TorvaneStore;

// The sleep page: the two sleep tiles, the monitoring controls, the early-warning card and trend,
// the acoustic signals per night, the user's recordings, the 30-day sleep charts, the last night's
// graphs and the advice. Loads its own 30 days of series and nights on every refresh (the last one
// to finish wins) and refreshes after every upload of the monitor while it exists.
class SleepPageModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made from the store and the sleep-sound feature")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString durationTile READ durationTile NOTIFY summaryChanged)
    Q_PROPERTY(QString scoreTile READ scoreTile NOTIFY summaryChanged)
    Q_PROPERTY(brevaro::SleepMonitoringControlsModel *controls READ controls CONSTANT)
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
    Q_PROPERTY(QVariantList recordings READ recordings NOTIFY recordingsChanged)
    Q_PROPERTY(QString playlistTitle READ playlistTitle NOTIFY recordingsChanged)
    Q_PROPERTY(bool playlistEnabled READ playlistEnabled NOTIFY recordingsChanged)
    // The optional and fixed charts, in page order: {title, chart, note}.
    Q_PROPERTY(QVariantList charts READ charts NOTIFY dataChanged)
    Q_PROPERTY(QVariantList lowerCharts READ lowerCharts NOTIFY dataChanged)
    // The last night.
    Q_PROPERTY(bool hasNight READ hasNight NOTIFY dataChanged)
    Q_PROPERTY(QString nightTitle READ nightTitle NOTIFY dataChanged)
    Q_PROPERTY(QVariantList nightSessions READ nightSessions NOTIFY dataChanged)
    Q_PROPERTY(QString nightAudioNote READ nightAudioNote NOTIFY dataChanged)

public:
    // The metric keys the page loads, in the order of its loads.
    static const QStringList seriesMetrics;

    SleepPageModel(TorvaneStore &store, SleepAudioFeature &feature, QObject *parent = nullptr);
    ~SleepPageModel() override;

    QString title() const { return QStringLiteral("Schlaf"); }
    QString durationTile() const;
    QString scoreTile() const;
    SleepMonitoringControlsModel *controls() const { return m_controls; }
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
    QVariantList recordings() const;
    QString playlistTitle() const;
    bool playlistEnabled() const;
    QVariantList charts() const;
    QVariantList lowerCharts() const;
    bool hasNight() const;
    QString nightTitle() const;
    QVariantList nightSessions() const;
    QString nightAudioNote() const;

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void togglePlaylist();
    Q_INVOKABLE void playRecording(const QString &eventID);

    // Loads the 30-day window and then the store's recordings.
    QCoro::Task<void> refreshNow();
    const std::vector<Measurement> &series(const QString &metric) const;
    const std::vector<SleepNight> &sleepNights() const { return m_nights; }
    // One "sleep_duration" point per loaded night that has a session.
    const std::vector<Measurement> &durations() const { return m_durations; }
    std::optional<SleepNight> lastNight() const;

    // Takes the results of one refresh: the series in the order of seriesMetrics, and the nights.
    void setLoadedData(std::vector<std::vector<Measurement>> series, std::vector<SleepNight> nights);

Q_SIGNALS:
    void summaryChanged();
    void dataChanged();
    void recordingsChanged();

private:
    QString summaryTile(const QString &metric) const;

    TorvaneStore &m_store;
    SleepAudioFeature &m_feature;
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
};

} // namespace brevaro
