// Real sound hardware paths headless: a private PulseAudio with a null sink and source stands in
// for the sound card. Without pulseaudio installed the device tests skip.
#include "platform/audio/SyntheticAudioInput.h"
#include "platform/audio/WavePcm.h"
#include "platform/media/AudioInputSelection.h"
#include "platform/media/DeferredAudioInput.h"
#include "platform/media/DeferredClipPlayer.h"
#include "platform/media/MediaBackend.h"
#include "platform/media/QtAudioInput.h"
#include "platform/media/QtClipPlayer.h"
#include "support/TestMain.h"

#include <QAudioDevice>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QMediaDevices>
#include <QPluginLoader>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QtEndian>

#include <atomic>
#include <cmath>

namespace brevaro {

namespace {

// One second of a 440 Hz tone as a 16-bit mono WAV file.
QByteArray toneWave()
{
    // 16,000 samples of 2 bytes give a 32,000-byte data block; the amplitude of 8000 stays well
    // inside the 16-bit range.
    const int rate = 16000;
    QByteArray pcm(rate * 2, Qt::Uninitialized);
    for (int i = 0; i < rate; ++i)
        qToLittleEndian(static_cast<qint16>(8000 * std::sin(2 * M_PI * 440 * i / rate)), pcm.data() + 2 * i);
    // The 44-byte header starts as "RIFF" and is grown to size; each of the remaining bytes is
    // written below, so no uninitialised byte ends up in the file.
    QByteArray wav("RIFF");
    wav.resize(44);
    // The RIFF size counts everything after its own field: the 36 remaining header bytes plus the
    // sample data.
    qToLittleEndian<quint32>(36 + pcm.size(), wav.data() + 4);
    wav.replace(8, 8, "WAVEfmt ");
    // Format chunk: 16 bytes long, format 1 (PCM), one channel, 16,000 Hz, 32,000 bytes per
    // second, 2 bytes per frame, 16 bits per sample.
    qToLittleEndian<quint32>(16, wav.data() + 16);
    qToLittleEndian<quint16>(1, wav.data() + 20);
    qToLittleEndian<quint16>(1, wav.data() + 22);
    qToLittleEndian<quint32>(rate, wav.data() + 24);
    qToLittleEndian<quint32>(rate * 2, wav.data() + 28);
    qToLittleEndian<quint16>(2, wav.data() + 32);
    qToLittleEndian<quint16>(16, wav.data() + 34);
    wav.replace(36, 4, "data");
    qToLittleEndian<quint32>(pcm.size(), wav.data() + 40);
    return wav + pcm;
}

} // namespace

class TestAudioDevices : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void playsARealWave();
    void capturesBlocksOfChannelZero();
    void standInSelection();
    void pluginMakesEveryDevice();
    void withoutBackendThereIsNoDevice();

private:
    // The private sound server; it runs in the foreground so that the process object owns it and
    // can stop it in cleanupTestCase.
    QProcess m_server;
    // True only after the server's socket exists and Qt reports a default output; the device cases
    // skip when it stays false.
    bool m_devices = false;
};

void TestAudioDevices::initTestCase()
{
    const QString binary = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    // Without the binary the setup returns without failing, leaving the device cases to skip.
    if (binary.isEmpty())
        return;
    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // "-n" skips the default configuration, so only the native socket, a null sink named "null"
    // and a null source named "silence" are loaded, and the idle time of -1 keeps the server from
    // exiting between cases.
    m_server.start(binary, {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                            QStringLiteral("--load=module-native-protocol-unix"),
                            QStringLiteral("--load=module-null-sink sink_name=null"),
                            QStringLiteral("--load=module-null-source source_name=silence")});
    QVERIFY(m_server.waitForStarted());
    // Qt asks the sound server once, at its first use: wait for the server's socket before that.
    const QString socket = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/pulse/native");
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket), 10000);
    // Even with the socket present Qt may not list a device at once, so the default output is
    // polled for up to 10 seconds as well.
    QTRY_VERIFY_WITH_TIMEOUT(!QMediaDevices::defaultAudioOutput().isNull(), 10000);
    m_devices = true;
}

void TestAudioDevices::cleanupTestCase()
{
    // Only a server that was started is stopped; the wait gives it 5 seconds to exit.
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        m_server.waitForFinished(5000);
    }
}

void TestAudioDevices::playsARealWave()
{
    if (!m_devices)
        QSKIP("no pulseaudio to stand in for a sound card");
    // The generated wave is parsed back into raw PCM so the player gets samples, rate, channels
    // and bit depth separately.
    const std::optional<WavePcm> pcm = parseWavePcm(toneWave());
    QVERIFY(pcm);
    QtClipPlayer player;
    QVERIFY(player.play(pcm->samples, pcm->sampleRate, pcm->channels, pcm->bitsPerSample));
    QVERIFY(player.hasClip());
    // Playback starts asynchronously, so isPlaying is polled instead of read once.
    QTRY_VERIFY(player.isPlaying());
    player.stop();
    QVERIFY(!player.isPlaying());
    // After stop the clip is still held and can be replayed; after clear there is nothing left to
    // restart.
    QVERIFY(player.restart());
    QTRY_VERIFY(player.isPlaying());
    player.clear();
    QVERIFY(!player.hasClip());
    QVERIFY(!player.restart());
}

void TestAudioDevices::capturesBlocksOfChannelZero()
{
    if (!m_devices)
        QSKIP("no pulseaudio to stand in for a sound card");
    QtAudioInput input;
    const std::optional<AudioInput::Format> format = input.inputFormat();
    QVERIFY(format);
    QVERIFY(format->sampleRate > 0);
    // Atomics, because the block callback may be called outside the test's own thread.
    std::atomic<int> blocks = 0;
    std::atomic<bool> rightSize = true;
    QVERIFY(input.start([&](std::span<const float> block) {
        // Each block must have exactly AudioInput::blockFrames frames; a single wrong size keeps
        // the flag false.
        rightSize = rightSize && block.size() == std::size_t(AudioInput::blockFrames);
        ++blocks;
    }));
    QVERIFY(input.isRunning());
    // Two blocks show that capture keeps delivering, not just a first buffer; the null source
    // gives silence, which still arrives as blocks.
    QTRY_VERIFY_WITH_TIMEOUT(blocks >= 2, 10000);
    input.stop();
    QVERIFY(!input.isRunning());
    QVERIFY(rightSize);
}

void TestAudioDevices::standInSelection()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tone.wav"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(toneWave());
    file.close();
    // A path to an existing WAV file gives an input with the file's format: the tone's 16,000 Hz.
    const std::unique_ptr<AudioInput> fromFile = makeAudioInput(path);
    QCOMPARE(fromFile->inputFormat()->sampleRate, 16000.0);
    // The word "generated" gives a synthetic input with a single channel.
    const std::unique_ptr<AudioInput> generated = makeAudioInput(QStringLiteral("generated"));
    QCOMPARE(generated->inputFormat()->channelCount, 1);
    // A file that is not there: no microphone at all, and a start fails.
    const std::unique_ptr<AudioInput> missing = makeAudioInput(dir.filePath(QStringLiteral("none.wav")));
    QVERIFY(!missing->inputFormat());
    QVERIFY(!missing->start([](std::span<const float>) {}));
}

// The plugin the app loads on first use: it loads, and makes each device.
void TestAudioDevices::pluginMakesEveryDevice()
{
    // The plugin path comes from the build as a macro; on failure the loader's error text is the
    // message.
    QPluginLoader plugin(QStringLiteral(BREVARO_MEDIA_PLUGIN));
    auto *backend = qobject_cast<MediaBackend *>(plugin.instance());
    QVERIFY2(backend, qPrintable(plugin.errorString()));
    QVERIFY(backend->makeMicrophone());
    QVERIFY(backend->makeClipPlayer());
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("tone.wav")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(toneWave());
    file.close();
    const QUrl medium = QUrl::fromLocalFile(file.fileName());
    // Making a playback only loads the source: it is set to the file's URL but not playing, and
    // unload clears it.
    const std::unique_ptr<MediaPlayback> playback = backend->makePlayback(medium);
    QCOMPARE(playback->source(), medium);
    QVERIFY(!playback->isPlaying());
    playback->unload();
    QVERIFY(playback->source().isEmpty());
}

// Without a backend (this test has none beside it) the devices are absent, not broken.
void TestAudioDevices::withoutBackendThereIsNoDevice()
{
    // QTest fails the case if this warning does not appear, so the deferred devices must report
    // the missing media backend exactly once this way.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Ton und Medien sind nicht verfügbar")));
    DeferredAudioInput input;
    QVERIFY(!input.inputFormat());
    QVERIFY(!input.start([](std::span<const float>) {}));
    QVERIFY(!input.isRunning());
    // Stopping an input that never started must be harmless.
    input.stop();
    DeferredClipPlayer clip;
    // 320 zero bytes are 160 silent 16-bit samples, 10 ms at 16 kHz mono; even valid audio is
    // refused without a backend.
    QVERIFY(!clip.play(QByteArray(320, '\0'), 16000, 1, 16));
    QVERIFY(!clip.hasClip());
    QVERIFY(!clip.restart());
    QVERIFY(!clip.isPlaying());
}

BREVARO_TEST_GUILESS_MAIN(TestAudioDevices)

} // namespace brevaro

#include "tst_audiodevices.moc"
