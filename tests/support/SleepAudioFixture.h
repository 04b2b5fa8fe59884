#pragma once

#include "async/Clock.h"
#include "async/Errors.h"
#include "model/Iso8601.h"
#include "platform/audio/PowerSource.h"
#include "platform/audio/RecordPermission.h"
#include "platform/audio/SyntheticAudioInput.h"
#include "sleep/SleepAudioErrors.h"
#include "sleep/SleepAudioMonitor.h"
#include "sleep/SoundFeatures.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <cmath>
#include <memory>
#include <vector>

namespace brevaro::test {

// A monitor over a synthetic 48 kHz microphone, a wall clock that moves only with the fed sound,
// and an upload path that records what it is given.
class MonitorFixture
{
public:
    static constexpr double rate = 16000;
    // 0.1 s blocks at the reduced rate, so the edges of the rules fall on block ends.
    static constexpr std::size_t blockSamples = 1600;

    MonitorFixture()
        : settings(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat)
        , permission(settings)
        , input(AudioInput::Format{48000, 1})
        , power(true)
        , wall(QDateTime(QDate(2026, 3, 10), QTime(23, 0)))
        , monitor(input, permission, power, WallClock([this] { return fromQDateTime(wall); }))
    {
    }

    static UserProfile profile(bool enabled = true, bool consent = true)
    {
        UserProfile p;
        p.sleepAudioEnabled = enabled;
        p.sleepAudioRecordingConsent = consent;
        p.sleepAudioStartTime = QStringLiteral("22:30");
        p.sleepAudioEndTime = QStringLiteral("08:00");
        return p;
    }

    // Uploads finish only when the manual clock passes an hour per upload, or at once.
    void configure(const UserProfile &p, bool holdUploads = false)
    {
        hold = holdUploads;
        monitor.configure(p, [this](SleepAudioEventUpload event, std::stop_token stop) {
            return upload(this, std::move(event), std::move(stop));
        });
    }

    static QCoro::Task<void> upload(MonitorFixture *self, SleepAudioEventUpload event, std::stop_token stop)
    {
        ++self->uploadsStarted;
        if (self->hold)
            co_await self->clock.sleepFor(std::chrono::hours(1), stop);
        if (self->failNext) {
            self->failNext = false;
            throw std::runtime_error("server down");
        }
        self->uploads.push_back(std::move(event));
    }

    void releaseUpload()
    {
        clock.advance(std::chrono::hours(1));
        QCoreApplication::processEvents();
    }

    // Sound straight into the segmentation, 0.1 s per block; the wall clock moves with it.
    void feed(double seconds, float amplitude, double frequency = 90)
    {
        const auto blocks = static_cast<int>(std::lround(seconds * 10));
        std::vector<float> block(blockSamples);
        for (int b = 0; b < blocks; ++b) {
            for (std::size_t i = 0; i < blockSamples; ++i) {
                const double t = static_cast<double>(position++) / rate;
                block[i] = amplitude * static_cast<float>(std::sin(2 * M_PI * frequency * t));
            }
            monitor.processSamples(block);
            wall = wall.addMSecs(100);
        }
    }
    void quiet(double seconds) { feed(seconds, 0.0f); }
    // A breathing-like event: 2 s of a low hum, then the 0.4 s of quiet that close it.
    void breath()
    {
        feed(2.0, 0.03f);
        quiet(0.4);
    }

    QTemporaryDir dir;
    QSettings settings;
    RecordPermission permission;
    SyntheticAudioInput input;
    FixedPowerSource power;
    ManualClock clock;
    QDateTime wall;
    SleepAudioMonitor monitor;
    std::vector<SleepAudioEventUpload> uploads;
    int uploadsStarted = 0;
    bool hold = false;
    bool failNext = false;
    std::size_t position = 0;
};

} // namespace brevaro::test
