#pragma once

#include "model/RecordListModel.h"
#include "model/SleepWorkoutRecords.h"
#include "ui/ChartRows.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <vector>

namespace brevaro {

// One session of the night: its header, the two durations and the notes below its timeline.
struct SleepSessionRow
{
    QString id;
    QString source;
    // "22:40–06:55 · 08:15:00", or the total with "Uhrzeiten nicht übermittelt".
    QString line;
    bool preferred = false;
    QString inBed;
    QString slept;
    bool hasStages = false;
    // The coverage note, or the note that the source sent no stages.
    QString note;
    // A divider follows every session but the night's last.
    bool divider = false;
    bool operator==(const SleepSessionRow &) const = default;
};
BOOST_DESCRIBE_STRUCT(SleepSessionRow, (), (id, source, line, preferred, inBed, slept, hasStages, note, divider))

// A stage on the timeline: its start and length as fractions of the bar's width.
struct StageSegment
{
    double x0 = 0;
    double span = 0;
    QString tint;
    bool operator==(const StageSegment &) const = default;
};
BOOST_DESCRIBE_STRUCT(StageSegment, (), (x0, span, tint))

// A sound event on the timeline, at a fraction of the bar's width.
struct EventMarker
{
    double x0 = 0;
    QString tint;
    QString label;
    bool operator==(const EventMarker &) const = default;
};
BOOST_DESCRIBE_STRUCT(EventMarker, (), (x0, tint, label))

// One session's stage bar: the displayed stages, the night's sound events near them, the legend
// of stage totals and the list of the events.
class SleepStageTimelineModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Teil der Nachtansicht")
    Q_PROPERTY(QAbstractListModel *segments READ segmentsModel CONSTANT)
    Q_PROPERTY(QAbstractListModel *markers READ markersModel CONSTANT)
    Q_PROPERTY(QAbstractListModel *legend READ legendModel CONSTANT)
    Q_PROPERTY(QString audioLine READ audioLine NOTIFY changed)

public:
    explicit SleepStageTimelineModel(QObject *parent = nullptr);

    void setSession(const SleepSession &session, const std::vector<Measurement> &audioEvents);

    const std::vector<StageSegment> &segments() const { return m_segments.rows(); }
    const std::vector<EventMarker> &markers() const { return m_markers.rows(); }
    const std::vector<LegendEntry> &legend() const { return m_legend.rows(); }
    QAbstractListModel *segmentsModel() { return &m_segments; }
    QAbstractListModel *markersModel() { return &m_markers; }
    QAbstractListModel *legendModel() { return &m_legend; }
    // "Audio: " and the events' names, or empty.
    QString audioLine() const { return m_audioLine; }

Q_SIGNALS:
    void changed();

private:
    RowList<StageSegment> m_segments;
    RowList<EventMarker> m_markers;
    RowList<LegendEntry> m_legend;
    QString m_audioLine;
};

// The last recorded night: every session with its source, times, durations and stage timeline, and
// the count of the night's sound events. The overview and the sleep page both show it.
class SleepNightGraphsModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Teil der Übersicht und der Schlafseite")
    Q_PROPERTY(bool hasNight READ hasNight NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QAbstractListModel *sessions READ sessionsModel CONSTANT)
    Q_PROPERTY(QString audioNote READ audioNote NOTIFY changed)

public:
    explicit SleepNightGraphsModel(QObject *parent = nullptr);
    ~SleepNightGraphsModel() override;

    void setNight(std::optional<SleepNight> night);

    bool hasNight() const { return m_night.has_value(); }
    // "Nacht zum " and the night's date.
    QString title() const;
    const std::vector<SleepSessionRow> &sessions() const { return m_sessions.rows(); }
    QAbstractListModel *sessionsModel() { return &m_sessions; }
    // "3 Audioereignisse zeitlich mit dieser Schlafnacht zusammengeführt", or empty.
    QString audioNote() const;
    // The stage timeline of the session in row `row`; an empty one for a row that is not there.
    Q_INVOKABLE brevaro::SleepStageTimelineModel *timeline(int row) const;

Q_SIGNALS:
    void changed();

private:
    std::optional<SleepNight> m_night;
    RowList<SleepSessionRow> m_sessions;
    std::vector<std::unique_ptr<SleepStageTimelineModel>> m_timelines;
    std::unique_ptr<SleepStageTimelineModel> m_noTimeline;
};

} // namespace brevaro
