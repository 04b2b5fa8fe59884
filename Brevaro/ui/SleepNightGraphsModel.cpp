/*
 * Builds the German texts and graph rows for one sleep night. setNight turns each session into a
 * row and feeds a per-session SleepStageTimelineModel, which lays the displayed stages and audio
 * markers out on a 0-to-1 scale of the stages' span and totals a legend. The timeline models sit
 * in a vector indexed by row, are owned in C++ and are reused across nights. timeline hands QML
 * the one for a row, or an empty placeholder. Each model announces changes through its changed
 * signal.
 */
#include "ui/SleepNightGraphsModel.h"

#include "model/Iso8601.h"
#include "ui/Formatting.h"
#include "ui/SleepNightPresentation.h"

#include <QLocale>
#include <QQmlEngine>

#include <algorithm>
#include <map>

namespace brevaro {

namespace {

QString durationText(double minutes)
{
    // formatDuration takes seconds, so 90 minutes become 5400.
    return formatDuration(minutes * 60);
}

QString sessionLine(const SleepSession &session)
{
    const QString total = durationText(sleepTotalMinutes(session));
    // An end not after the start means the source sent no clock times, so only the total is shown.
    if (session.endAt <= session.startAt)
        return QStringLiteral("Schlafdauer · ") + total + QStringLiteral(" · Uhrzeiten nicht übermittelt");
    const QLocale german(QLocale::German, QLocale::Germany);
    // Clock times are shown in local time, 24-hour, as in "23:10–06:45 · " followed by the total.
    const auto clock = [&](Timestamp t) { return german.toString(toQDateTime(t).toLocalTime(), QStringLiteral("HH:mm")); };
    return clock(session.startAt) + u'–' + clock(session.endAt) + QStringLiteral(" · ") + total;
}

QString sessionNote(const SleepSession &session)
{
    if (session.stages.empty())
        return QStringLiteral("Für diese Nacht wurde die Schlafdauer übertragen. Schlafphasen liegen von dieser "
                              "Quelle noch nicht vor.");
    // The note appears only past a five-minute gap: a total of 406 against 400 sleepMinutes gets
    // it, 405 does not.
    if (sleepTotalMinutes(session) > session.sleepMinutes + 5)
        return QStringLiteral("Die Phasen erfassen ") + durationText(session.sleepMinutes)
            + QStringLiteral(" Schlaf; die Quelle meldet insgesamt ") + durationText(sleepTotalMinutes(session))
            + u'.';
    return {};
}

} // namespace

SleepStageTimelineModel::SleepStageTimelineModel(QObject *parent) : QObject(parent) {}

void SleepStageTimelineModel::setSession(const SleepSession &session, const std::vector<Measurement> &audioEvents)
{
    using namespace std::chrono;
    const std::vector<Measurement> stages = displayedSleepStages(session.stages);
    std::vector<StageSegment> segments;
    std::vector<EventMarker> markers;
    QStringList audioNames;
    std::map<QString, double> totals;
    // With no displayed stages, segments and markers stay empty and every legend entry shows a
    // total of zero.
    if (!stages.empty()) {
        Timestamp start = stages.front().startAt;
        Timestamp end = stages.front().endAt;
        for (const Measurement &stage : stages) {
            start = std::min(start, stage.startAt);
            end = std::max(end, stage.endAt);
            // Totals are in seconds, keyed by stage kind; a negative length counts as zero.
            totals[sleepStageKind(stage)] += std::max(0.0, duration<double>(stage.endAt - stage.startAt).count());
        }
        if (end > start) {
            // The span is at least one second so the divisions stay finite. A stage from minute 60
            // to 120 of a 480-minute span starts at 0.125 and is 0.125 wide.
            const double span = std::max(1.0, duration<double>(end - start).count());
            for (const Measurement &stage : stages)
                segments.push_back({duration<double>(stage.startAt - start).count() / span,
                                    duration<double>(stage.endAt - stage.startAt).count() / span,
                                    tintName(sleepStageColor(stage))});
            for (const Measurement &event : audioEvents) {
                // Events up to an hour outside the stages are kept, and the clamp pins them to the
                // nearest edge.
                if (event.startAt < start - hours(1) || event.startAt > end + hours(1))
                    continue;
                markers.push_back({std::clamp(duration<double>(event.startAt - start).count() / span, 0.0, 1.0),
                                   tintName(sleepAudioEventColor(event)), sleepAudioEventLabel(event)});
                audioNames << sleepAudioEventLabel(event);
            }
        }
    }
    std::vector<LegendEntry> legend;
    // The legend lists these four kinds in this order whether or not the night has them; other
    // kinds are totalled but not listed.
    for (const auto &[name, kind, color] :
         {std::tuple{"Wach", "awake", "#ff9500"}, std::tuple{"Leicht/Kern", "core", "#007aff"},
          std::tuple{"Tief", "deep", "#5856d6"}, std::tuple{"REM", "rem", "#ff2d55"}})
        legend.push_back({QString::fromUtf8(name) + QStringLiteral(" · ") + formatDuration(totals[QString::fromLatin1(kind)]),
                          QString::fromLatin1(color)});
    m_segments.setRows(std::move(segments));
    m_markers.setRows(std::move(markers));
    m_legend.setRows(std::move(legend));
    m_audioLine = audioNames.isEmpty() ? QString() : QStringLiteral("Audio: ") + audioNames.join(QStringLiteral(", "));
    Q_EMIT changed();
}

SleepNightGraphsModel::SleepNightGraphsModel(QObject *parent)
    : QObject(parent)
    , m_noTimeline(std::make_unique<SleepStageTimelineModel>())
{
    // The placeholder stays owned by this model, so QML reads it without deleting it.
    QQmlEngine::setObjectOwnership(m_noTimeline.get(), QQmlEngine::CppOwnership);
}

SleepNightGraphsModel::~SleepNightGraphsModel() = default;

void SleepNightGraphsModel::setNight(std::optional<SleepNight> night)
{
    m_night = std::move(night);
    std::vector<SleepSessionRow> rows;
    if (m_night) {
        const std::vector<SleepSession> &sessions = m_night->sessions;
        // The vector only grows here, so timelines from earlier nights are reused; the resize
        // after setRows trims it.
        if (m_timelines.size() < sessions.size())
            m_timelines.resize(sessions.size());
        for (std::size_t i = 0; i < sessions.size(); ++i) {
            const SleepSession &session = sessions[i];
            // The last field is true for every session whose id differs from the last session's.
            rows.push_back({session.id, session.sourceName, sessionLine(session), session.preferred,
                            session.timeInBedMinutes > 0 ? durationText(session.timeInBedMinutes)
                                                         : QStringLiteral("Nicht übermittelt"),
                            durationText(sleepTotalMinutes(session)), !session.stages.empty(), sessionNote(session),
                            session.id != sessions.back().id});
            if (!m_timelines[i]) {
                m_timelines[i] = std::make_unique<SleepStageTimelineModel>();
                // Owned here, never by the QML engine that reads it.
                QQmlEngine::setObjectOwnership(m_timelines[i].get(), QQmlEngine::CppOwnership);
            }
            m_timelines[i]->setSession(session, m_night->audioEvents);
        }
    }
    // Rows first: a timeline is asked for by row, so none may be missing while the rows change.
    m_sessions.setRows(std::move(rows));
    // Trims the timelines to the row count, destroying the extras of a longer earlier night, or
    // all of them when there is no night.
    m_timelines.resize(m_sessions.rows().size());
    Q_EMIT changed();
}

QString SleepNightGraphsModel::title() const
{
    return m_night ? QStringLiteral("Nacht zum ") + m_night->displayDate() : QString();
}

QString SleepNightGraphsModel::audioNote() const
{
    if (!m_night || m_night->audioEvents.empty())
        return {};
    const std::size_t count = m_night->audioEvents.size();
    // The count picks the plural: 1 gives "Audioereignis", 3 give "Audioereignisse".
    return QString::number(count) + QStringLiteral(" Audioereignis") + (count == 1 ? QString() : QStringLiteral("se"))
        + QStringLiteral(" zeitlich mit dieser Schlafnacht zusammengeführt");
}

// A row out of range gets the placeholder rather than null.
SleepStageTimelineModel *SleepNightGraphsModel::timeline(int row) const
{
    // Rows on their way out of a reset ask with row -1.
    if (row < 0 || std::size_t(row) >= m_timelines.size())
        return m_noTimeline.get();
    return m_timelines[std::size_t(row)].get();
}

} // namespace brevaro
