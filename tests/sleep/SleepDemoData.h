/*
 * Builds deterministic sleep data for tests from a last morning: thirty daily values for most
 * series metrics, one night per day with two device sessions, a stage sequence and three sound
 * events, plus four separate audio recordings. Values come from sine and cosine of the day offset,
 * so the same date always gives identical data. Series are held in the order of
 * SleepViewModel::seriesMetrics, so each index stands for one metric; index 7 is never filled and
 * stays empty. Nights and series are appended oldest first, so the last entry of each belongs to
 * lastMorning.
 */
#pragma once

#include "model/Iso8601.h"
#include "model/MeasurementRecords.h"
#include "model/ProfileRecords.h"
#include "model/SleepWorkoutRecords.h"
#include "sleep/SleepViewModel.h"

#include <QDateTime>

#include <cmath>
#include <vector>

namespace brevaro::test {

// Thirty nights of a plausible sleeper ending `lastMorning`: scores, sound counts, early-warning
// scores, respiration, SpO₂ and nights with stages and sound events.
struct SleepDemoData {
    // One vector per name in SleepViewModel::seriesMetrics, in the same order, filled by index
    // through add.
    std::vector<std::vector<Measurement>> series;
    std::vector<SleepNight> nights;

    explicit SleepDemoData(const QDate &lastMorning)
        : series(SleepViewModel::seriesMetrics.size())
    {
        // d counts down from 29 to 0, so offset 0 is lastMorning and is appended last.
        for (int d = 29; d >= 0; --d) {
            const QDate morning = lastMorning.addDays(-d);
            // Every value of a day is stamped at 06:50, the end of the night built by night().
            const Timestamp wake = fromQDateTime(QDateTime(morning, QTime(6, 50)));
            // wave is 0 at d = 0, so the latest value of series 0 is 78 and that of series 4 is
            // 2.5.
            const double wave = std::sin(d * 0.7);
            // Ids are metric name plus day offset, unique within the demo data.
            const auto add = [&](int index, double value, const QString &unit) {
                Measurement m;
                m.id = SleepViewModel::seriesMetrics[index] + QString::number(d);
                m.metric = SleepViewModel::seriesMetrics[index];
                m.value = value;
                m.unit = unit;
                m.startAt = wake;
                m.endAt = wake;
                m.source = QStringLiteral("Brevaro");
                series[static_cast<std::size_t>(index)].push_back(m);
            };
            add(0, 78 + 8 * wave, QStringLiteral("%"));
            // Count series are rounded to whole numbers; series 2 at d = 0 gives round(3 + 2) = 5.
            add(1, std::round(14 + 6 * wave), QStringLiteral("count"));
            add(2, std::round(3 + 2 * std::cos(d * 0.9)), QStringLiteral("count"));
            add(3, std::round(22 + 5 * std::cos(d * 0.4)), QStringLiteral("count"));
            add(4, 2.5 + wave, QStringLiteral("1/h"));
            add(5, 28 + 10 * wave, QStringLiteral("score"));
            add(6, 32 + 12 * std::cos(d * 0.5), QStringLiteral("score"));
            add(8, 14.5 + wave, QStringLiteral("1/min"));
            add(9, 96 + std::cos(d * 1.3), QStringLiteral("%"));
            nights.push_back(night(morning, d));
        }
        // The latest score names its signals.
        series[6].back().metadata = JSONObject{
            {QStringLiteral("available_signals"),
             JSONValue(JSONArray{JSONValue("acoustic_pause"), JSONValue("snoring"), JSONValue("spo2")})}};
    }

    // Builds one night from 22:50 before the morning to 06:50, with a preferred watch session
    // split into stages, a second session, and sound events at fixed minutes after bedtime.
    static SleepNight night(const QDate &morning, int index)
    {
        const QDateTime bed(morning.addDays(-1), QTime(22, 50));
        SleepNight n;
        n.date = morning.toString(QStringLiteral("yyyy-MM-dd"));
        n.startAt = fromQDateTime(bed);
        n.endAt = fromQDateTime(bed.addSecs(8 * 3600));
        SleepSession watch;
        watch.id = n.date + QStringLiteral("-watch");
        watch.sourceName = QStringLiteral("Apple Watch");
        watch.startAt = n.startAt;
        watch.endAt = n.endAt;
        // % and * bind left to right, so this is 440 + (index mod 5) · 6, between 440 and 464;
        // index 7 gives 452.
        watch.sleepMinutes = 440 + index % 5 * 6;
        watch.timeInBedMinutes = 480;
        // Only the latest night reports 12 minutes more than it slept.
        watch.reportedDurationMinutes = watch.sleepMinutes + (index == 0 ? 12 : 0);
        watch.preferred = true;
        const char *cycle[] = {"core", "deep", "core", "rem", "awake"};
        QDateTime cursor = bed;
        // Stage lengths follow 20 + (7i mod 35): 20, 27, 34, 41, 48, then 20 again; std::min cuts
        // the last stage at the night's end, where the loop stops.
        for (int i = 0; cursor < bed.addSecs(8 * 3600); ++i) {
            const int minutes = 20 + (i * 7) % 35;
            Measurement stage;
            stage.id = watch.id + QString::number(i);
            stage.metric = QStringLiteral("sleep_stage");
            stage.textValue = QString::fromLatin1(cycle[i % 5]);
            stage.startAt = fromQDateTime(cursor);
            cursor = std::min(cursor.addSecs(minutes * 60), bed.addSecs(8 * 3600));
            stage.endAt = fromQDateTime(cursor);
            stage.source = QStringLiteral("Apple Watch");
            watch.stages.push_back(stage);
        }
        SleepSession ring;
        ring.id = n.date + QStringLiteral("-ring");
        ring.sourceName = QStringLiteral("Withings Sleep");
        ring.startAt = n.startAt;
        ring.endAt = n.startAt;
        ring.sleepMinutes = 430;
        n.sessions = {watch, ring};
        // Snoring, a breathing pause and breathing at 95, 180 and 300 minutes after bedtime.
        for (const auto &[minute, metric] : {std::pair{95, "sleep_sound_snoring"}, std::pair{180, "sleep_sound_breathing_pause"},
                                             std::pair{300, "sleep_sound_breathing"}}) {
            Measurement event;
            event.id = n.date + QString::fromLatin1(metric);
            event.metric = QString::fromLatin1(metric);
            event.value = 1;
            event.startAt = fromQDateTime(bed.addSecs(minute * 60));
            event.endAt = event.startAt;
            n.audioEvents.push_back(event);
        }
        return n;
    }

    // Four recordings on lastMorning at 01:00:07, 02:12:07, 03:24:07 and 04:36:07, lasting 2.4 to
    // 5.4 s; the last has no audio.
    static std::vector<SleepAudioEvent> recordings(const QDate &lastMorning)
    {
        std::vector<SleepAudioEvent> events;
        const char *kinds[] = {"snoring", "breathing_pause", "cough", "speech"};
        for (int i = 0; i < 4; ++i) {
            SleepAudioEvent e;
            e.id = QStringLiteral("evt-") + QString::number(i);
            e.recordedAt = fromQDateTime(QDateTime(lastMorning, QTime(1 + i, 12 * i, 7)));
            e.durationSeconds = 2.4 + i;
            e.classification = QString::fromLatin1(kinds[i]);
            e.hasAudio = i != 3;
            events.push_back(e);
        }
        return events;
    }
};

} // namespace brevaro::test
