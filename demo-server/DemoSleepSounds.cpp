/*
 * Produces the demo sleep-sound data: nightly scores for the last 30 mornings, one night of
 * classified sound events, and short WAV clips for them. seedSleepSounds appends measurements to
 * the caller's vector using its own fixed-seed DemoRandom. demoWaveClip encodes any signal
 * function as 16 kHz mono 16-bit PCM, and demoSleepAudioClip feeds it a soft tone.
 */
#include "demo-server/DemoSleepSounds.h"

#include "demo-server/DemoCatalogue.h"
#include "demo-server/DemoRandom.h"
#include "model/Iso8601.h"

#include <QDataStream>
#include <QDateTime>
#include <QIODevice>

#include <algorithm>
#include <cmath>
#include <functional>

namespace brevaro::demo {

namespace {

constexpr int soundNights = 30;

} // namespace

void seedSleepSounds(std::vector<Measurement> &out, const QString &userID, const QTimeZone &zone, Timestamp now)
{
    // A stream of its own, so the other demo values stay as they were.
    DemoRandom random(0x51eeb);
    const QDate today = toQDateTime(now).toTimeZone(zone).date();
    int serial = 0;
    // Oldest morning first. A morning after `now`, such as today's before 06:45, is skipped.
    for (int index = soundNights - 1; index >= 0; --index) {
        const Timestamp morning = fromQDateTime(QDateTime(today.addDays(-index), QTime(6, 45), zone));
        if (morning > now)
            continue;
        // restless runs from 0 to 1 across the nights. E.g. index 0 gives 0.5, so that night's
        // sleep score centres on 75 and its snoring on 17.
        const double restless = 0.5 + 0.5 * std::sin(index * 0.6);
        const auto add = [&](const char *metric, double value) {
            Measurement m;
            // Ids count only the values added: the first is demo-s-0001.
            m.id = QStringLiteral("demo-s-") + QString::number(++serial).rightJustified(4, u'0');
            m.userId = userID;
            m.metric = QString::fromLatin1(metric);
            m.value = value;
            m.unit = metricUnit(m.metric);
            m.startAt = morning;
            m.endAt = morning;
            m.source = QStringLiteral("brevaro");
            m.sourceId = m.id;
            out.push_back(std::move(m));
        };
        add("sleep_score", std::round(random.around(80 - 10 * restless, 4)));
        add("sleep_sound_snoring", std::round(random.around(10 + 14 * restless, 3)));
        add("sleep_sound_breathing_pause", std::round(std::max(0.0, random.around(1 + 4 * restless, 1))));
        add("sleep_sound_breathing", std::round(random.around(24, 5)));
        // Multiplying by 10, rounding and dividing by 10 keeps one decimal, e.g. 2.46 gives 2.5.
        add("sleep_audio_breathing_pause_index", std::round(random.around(1.2 + 2.5 * restless, 0.4) * 10) / 10);
        add("sleep_audio_breathing_irregularity_score", std::round(random.around(20 + 25 * restless, 5)));
        add("sleep_apnea_early_warning_score", std::round(random.around(18 + 30 * restless, 5)));
        // out.back() is the early-warning score just added, so this must stay right after that
        // add.
        out.back().metadata = JSONObject{
            {QStringLiteral("available_signals"),
             JSONValue(JSONArray{JSONValue("acoustic_pause"), JSONValue("snoring"), JSONValue("spo2")})}};
        add("sleep_respiration_rate", std::round(random.around(14.5, 0.8) * 10) / 10);
    }
}

std::vector<SleepAudioEvent> demoSleepAudioEvents(const QTimeZone &zone, Timestamp now)
{
    const QDate today = toQDateTime(now).toTimeZone(zone).date();
    const struct {
        int hour;
        int minute;
        const char *classification;
        double seconds;
        bool audio;
    } night[] = {{0, 42, "snoring", 4.2, true}, {2, 17, "breathing_pause", 14.6, true}, {3, 5, "cough", 0.8, true},
                 {4, 51, "speech", 2.9, false}};
    std::vector<SleepAudioEvent> events;
    int serial = 0;
    for (const auto &entry : night) {
        SleepAudioEvent event;
        event.id = QStringLiteral("demo-sound-") + QString::number(++serial);
        event.recordedAt = fromQDateTime(QDateTime(today, QTime(entry.hour, entry.minute, 12), zone));
        // Events later than now belong to the previous night, so they move back a day.
        if (event.recordedAt > now)
            event.recordedAt -= std::chrono::hours(24);
        event.durationSeconds = entry.seconds;
        event.classification = QString::fromLatin1(entry.classification);
        event.confidence = 0.84;
        event.detectionMode = QStringLiteral("fuzzy");
        event.hasAudio = entry.audio;
        events.push_back(std::move(event));
    }
    return events;
}

QByteArray demoWaveClip(double seconds, const std::function<double(double)> &signal)
{
    constexpr quint32 rate = 16000;
    // 2.0 seconds gives 32000 samples, 64000 data bytes and 64036 in the RIFF size field.
    const auto samples = quint32(std::lround(seconds * rate));
    QByteArray clip;
    QDataStream out(&clip, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + samples * 2);
    out.writeRawData("WAVEfmt ", 8);
    // The fmt chunk holds: 16 bytes, PCM format 1, one channel, the rate, a byte rate of rate × 2,
    // block align 2 and 16 bits per sample.
    out << quint32(16) << quint16(1) << quint16(1) << rate << rate * 2 << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(samples * 2);
    for (quint32 i = 0; i < samples; ++i)
        out << qint16(std::lround(std::clamp(signal(double(i) / rate), -1.0, 1.0) * 32767));
    return clip;
}

QByteArray demoSleepAudioClip()
{
    return demoWaveClip(2.0, [](double t) {
        // The amplitude swells from 0 to a peak of 6000 at one second and back to 0 at two, over a
        // 95 Hz tone.
        const double swell = std::sin(M_PI * t / 2.0);
        return 6000.0 / 32767.0 * swell * std::sin(2 * M_PI * 95 * t);
    });
}

} // namespace brevaro::demo
