#pragma once

#include "support/StoreFixture.h"
#include "model/Iso8601.h"
#include "platform/audio/ClipPlayer.h"
#include "platform/audio/PowerSource.h"
#include "platform/audio/RecordPermission.h"
#include "platform/audio/SyntheticAudioInput.h"
#include "sleep/SleepAudioFeature.h"
#include "sleep/WaveClip.h"

#include <QCoreApplication>

#include <cmath>

#include <memory>
#include <vector>

namespace brevaro::test {

// A clip output that only remembers what it was asked; a clip "sounds" until finish().
class ScriptedClipPlayer final : public ClipPlayer
{
public:
    bool play(const QByteArray &pcm, int sampleRate, int channels, int bitsPerSample) override
    {
        Q_UNUSED(channels)
        Q_UNUSED(bitsPerSample)
        played.push_back(pcm);
        rate = sampleRate;
        m_clip = true;
        m_playing = true;
        return true;
    }
    bool restart() override
    {
        ++restarts;
        m_playing = m_clip;
        return m_clip;
    }
    void stop() override { m_playing = false; }
    void clear() override { m_clip = m_playing = false; }
    bool hasClip() const override { return m_clip; }
    bool isPlaying() const override { return m_playing; }
    void finish() { m_playing = false; }

    std::vector<QByteArray> played;
    int rate = 0;
    int restarts = 0;

private:
    bool m_clip = false;
    bool m_playing = false;
};

// The store on the fake server with the real sleep-sound feature over stand-in hardware.
class SleepFeatureFixture : public StoreFixture
{
public:
    SleepFeatureFixture()
        : permission(*settings)
        , input(AudioInput::Format{48000, 1})
        , power(true)
        , wall(QDateTime(QDate(2026, 3, 10), QTime(23, 0)))
        , feature(makeFeature())
    {
        signIn();
    }
    ~SleepFeatureFixture() { feature.reset(); }

    // A new start of the program over the same settings and platform objects, signed in again.
    void restartFeature()
    {
        feature.reset();
        restart();
        signIn();
        feature = makeFeature();
    }

    static UserProfile profile(bool enabled, bool consent, bool retain = false)
    {
        UserProfile p;
        p.sleepAudioEnabled = enabled;
        p.sleepAudioRecordingConsent = consent;
        p.sleepAudioRetainRecordings = retain;
        return p;
    }

    // The server stores what it is sent (PUT answer and the following GET).
    void serveProfile(const UserProfile &put, const UserProfile &get)
    {
        server.on("PUT", QStringLiteral("api/v1/profile"), jsonAnswer(put));
        ProfileEnvelope envelope;
        envelope.user = testUser();
        envelope.profile = get;
        server.on("GET", QStringLiteral("api/v1/profile"), jsonAnswer(envelope));
    }

    SleepAudioMonitor &monitor() { return *feature->monitor(); }

    // A breathing sound: 2 s of a low hum at the reduced rate, then the 0.4 s of quiet that close it.
    void breath()
    {
        std::vector<float> block(1600);
        for (int b = 0; b < 24; ++b) {
            for (std::size_t i = 0; i < block.size(); ++i)
                block[i] = b < 20 ? 0.03f * static_cast<float>(std::sin(2 * M_PI * 90 * (b * 1600.0 + i) / 16000)) : 0.0f;
            monitor().processSamples(block);
            wall = wall.addMSecs(100);
        }
    }

private:
    std::unique_ptr<SleepAudioFeature> makeFeature()
    {
        return std::make_unique<SleepAudioFeature>(*store, SleepAudioFeature::Platform{input, permission, power, player},
                                                   clock, WallClock([this] { return fromQDateTime(wall); }));
    }

public:
    RecordPermission permission;
    SyntheticAudioInput input;
    FixedPowerSource power;
    ScriptedClipPlayer player;
    ManualClock clock;
    QDateTime wall;
    std::unique_ptr<SleepAudioFeature> feature;
};

} // namespace brevaro::test
