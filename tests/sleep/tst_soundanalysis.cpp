// The pure computations: sound level, event features, the rule set, the clip format and the
// nightly window.
#include "platform/audio/WavePcm.h"
#include "sleep/SleepWindow.h"
#include "sleep/SoundFeatures.h"
#include "sleep/WaveClip.h"
#include "support/TestMain.h"

#include <QTest>
#include <QtEndian>

#include <cmath>
#include <vector>

namespace brevaro {

// Each check is data-driven where values vary: a _data slot adds rows and the slot of the same
// name runs once per row.
class TestSoundAnalysis : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void features_data();
    void features();
    void classification_data();
    void classification();
    void sampleConversion_data();
    void sampleConversion();
    void clipRates_data();
    void clipRates();
    void clipRoundTripsThroughBase64();
    void parserRefusesLyingChunkSizes();
    void windowContains_data();
    void windowContains();
    void windowEnd_data();
    void windowEnd();
    void minutesOfDay_data();
    void minutesOfDay();
};

void TestSoundAnalysis::features_data()
{
    QTest::addColumn<std::vector<float>>("samples");
    QTest::addColumn<double>("level");
    QTest::addColumn<double>("peak");
    QTest::addColumn<double>("zcr");
    // 20·log10(0.5) ≈ −6.0206 dB for both average and peak, and each adjacent pair changes sign,
    // giving a rate of 1.0.
    QTest::newRow("alternating") << std::vector<float>{0.5f, -0.5f, 0.5f, -0.5f} << -6.0206 << -6.0206 << 1.0;
    // Silence is reported at −120 dB, and zero counts as positive, so no crossings are found.
    QTest::newRow("silence counts zero as positive") << std::vector<float>(8, 0.0f) << -120.0 << -120.0 << 0.0;
    // A single sample of −0.1 gives 20·log10(0.1) = −20 dB, and with no pair to compare the rate
    // is 0.
    QTest::newRow("one sample") << std::vector<float>{-0.1f} << -20.0 << -20.0 << 0.0;
}

void TestSoundAnalysis::features()
{
    QFETCH(std::vector<float>, samples);
    QFETCH(double, level);
    QFETCH(double, peak);
    QFETCH(double, zcr);
    // All rows use 16 kHz, so the duration is the sample count over 16000, for example 4 samples
    // giving 0.00025 s.
    const SoundEventFeatures f = soundEventFeatures(samples, 16000);
    QVERIFY(std::abs(f.averageDb - level) < 0.001);
    QVERIFY(std::abs(f.peakDb - peak) < 0.001);
    // The rate is compared exactly, unlike the decibel values that allow 0.001.
    QCOMPARE(f.zeroCrossingRate, zcr);
    QCOMPARE(f.duration, static_cast<double>(samples.size()) / 16000);
}

void TestSoundAnalysis::classification_data()
{
    QTest::addColumn<double>("d");
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("p");
    QTest::addColumn<double>("z");
    QTest::addColumn<QString>("label");
    QTest::addColumn<double>("confidence");
    // Duration, average dB, peak dB and zero-crossing rate, in the order classifySleepSound takes
    // them.
    QTest::newRow("tie goes to snoring") << 2.6 << -25.0 << -18.0 << 0.02 << "snoring" << 1.0;
    QTest::newRow("breathing") << 1.6 << -30.0 << -20.0 << 0.04 << "breathing" << 0.5714;
    QTest::newRow("cough") << 0.4 << -35.0 << -5.0 << 0.1 << "cough" << 1.0;
    QTest::newRow("speech") << 1.5 << -30.0 << -15.0 << 0.23 << "speech" << 1.0;
    QTest::newRow("weak speech is unknown") << 0.5 << -40.0 << -38.0 << 0.1 << "unknown" << 0.9556;
    QTest::newRow("nothing matches") << 0.0 << -120.0 << -120.0 << 0.5 << "unknown" << 1.0;
    // Snoring (1.72 - 0.6) * 0.5 = 0.56 with a full low-rate factor: exactly the threshold names it.
    QTest::newRow("exactly 0.56 names") << 1.72 << -100.0 << -100.0 << 0.04 << "snoring" << 0.56;
    // A NaN duration must not pick a label; the result is "unknown" with full confidence, as when
    // nothing matches.
    QTest::newRow("NaN membership is zero") << std::nan("") << -30.0 << -20.0 << 0.04 << "unknown" << 1.0;
}

void TestSoundAnalysis::classification()
{
    QFETCH(double, d);
    QFETCH(double, a);
    QFETCH(double, p);
    QFETCH(double, z);
    QFETCH(QString, label);
    QFETCH(double, confidence);
    const SoundLabel result = classifySleepSound(d, a, p, z);
    QCOMPARE(result.label, label);
    // Confidence is checked to 0.0001 and the actual value is printed when it differs.
    QVERIFY2(std::abs(result.confidence - confidence) < 0.0001, qPrintable(QString::number(result.confidence)));
}

void TestSoundAnalysis::sampleConversion_data()
{
    QTest::addColumn<float>("sample");
    QTest::addColumn<int>("value");
    // Samples are clamped to ±1 before scaling by 32767, so 1.7 and −3.0 land on the limits.
    QTest::newRow("1.0") << 1.0f << 32767;
    QTest::newRow("1.7") << 1.7f << 32767;
    QTest::newRow("-1.0") << -1.0f << -32767;
    QTest::newRow("-3.0") << -3.0f << -32767;
    // 0.5 × 32767 = 16383.5 is truncated to 16383, and −0.00002 × 32767 ≈ −0.66 truncates toward
    // zero.
    QTest::newRow("0.5") << 0.5f << 16383;
    QTest::newRow("-0.00002") << -0.00002f << 0;
    // NaN is written as silence.
    QTest::newRow("NaN") << std::nanf("") << 0;
}

void TestSoundAnalysis::sampleConversion()
{
    QFETCH(float, sample);
    QFETCH(int, value);
    const std::vector<float> samples{sample};
    const QByteArray clip = makeWAVClip(samples, 16000);
    // One 16-bit mono sample after the 44-byte header gives 46 bytes; the sample is read from
    // offset 44.
    QCOMPARE(clip.size(), 46);
    QCOMPARE(int(qFromLittleEndian<qint16>(clip.constData() + 44)), value);
}

void TestSoundAnalysis::clipRates_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("inputCount");
    QTest::addColumn<int>("headerRate");
    QTest::addColumn<int>("outputCount");
    QTest::newRow("16 kHz unchanged") << 16000 << 100 << 16000 << 100;
    // Input above 16 kHz is resampled to 16 kHz, keeping its length in time: 22050 samples at
    // 22050 Hz become 16000, and 4800 at 48 kHz become 1600.
    QTest::newRow("22050 Hz reduced to one second") << 22050 << 22050 << 16000 << 16000;
    QTest::newRow("48 kHz") << 48000 << 4800 << 16000 << 1600;
    QTest::newRow("12 kHz kept") << 12000 << 120 << 12000 << 120;
    // Rates below 16 kHz keep their samples, but the header states at least 8000 Hz, so 60 samples
    // at 6 kHz are labelled 8 kHz.
    QTest::newRow("6 kHz written as 8 kHz") << 6000 << 60 << 8000 << 60;
    QTest::newRow("empty") << 16000 << 0 << 16000 << 0;
}

void TestSoundAnalysis::clipRates()
{
    QFETCH(int, rate);
    QFETCH(int, inputCount);
    QFETCH(int, headerRate);
    QFETCH(int, outputCount);
    const std::vector<float> samples(static_cast<std::size_t>(inputCount), 0.25f);
    const QByteArray clip = makeWAVClip(samples, rate);
    const auto *bytes = reinterpret_cast<const uchar *>(clip.constData());
    // 44 header bytes plus two bytes per output sample; the RIFF size field is that total minus 8,
    // so data bytes plus 36.
    QCOMPARE(clip.size(), 44 + 2 * outputCount);
    QCOMPARE(clip.left(4), QByteArray("RIFF"));
    QCOMPARE(qFromLittleEndian<quint32>(bytes + 4), quint32(2 * outputCount + 36));
    QCOMPARE(clip.mid(8, 8), QByteArray("WAVEfmt "));
    // fmt chunk of 16 bytes, PCM format 1, one channel.
    QCOMPARE(qFromLittleEndian<quint32>(bytes + 16), 16u);
    QCOMPARE(qFromLittleEndian<quint16>(bytes + 20), quint16(1));
    QCOMPARE(qFromLittleEndian<quint16>(bytes + 22), quint16(1));
    QCOMPARE(qFromLittleEndian<quint32>(bytes + 24), quint32(headerRate));
    // Byte rate is the header rate times two bytes per mono sample, block align 2, 16 bits per
    // sample.
    QCOMPARE(qFromLittleEndian<quint32>(bytes + 28), quint32(headerRate * 2));
    QCOMPARE(qFromLittleEndian<quint16>(bytes + 32), quint16(2));
    QCOMPARE(qFromLittleEndian<quint16>(bytes + 34), quint16(16));
    QCOMPARE(clip.mid(36, 4), QByteArray("data"));
    QCOMPARE(qFromLittleEndian<quint32>(bytes + 40), quint32(2 * outputCount));
    // Averaging a constant keeps it.
    if (outputCount > 0)
        QCOMPARE(int(qFromLittleEndian<qint16>(bytes + 44 + 2 * (outputCount - 1))), 8191);
}

void TestSoundAnalysis::clipRoundTripsThroughBase64()
{
    // 3000 samples of a sine at 16 kHz, so no resampling happens.
    std::vector<float> samples(3000);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(std::sin(static_cast<double>(i) * 0.05));
    const QByteArray clip = makeWAVClip(samples, 16000);
    const QByteArray text = clip.toBase64();
    // The Base64 text must be a single line.
    QVERIFY(!text.contains('\n'));
    QCOMPARE(QByteArray::fromBase64(text), clip);
    QVERIFY(hasWaveTags(clip));
    const std::optional<WavePcm> pcm = parseWavePcm(clip);
    QVERIFY(pcm);
    QCOMPARE(pcm->sampleRate, 16000);
    QCOMPARE(pcm->channels, 1);
    // 6000 is 3000 samples at two bytes each.
    QCOMPARE(pcm->samples.size(), 6000);
}

void TestSoundAnalysis::parserRefusesLyingChunkSizes()
{
    QByteArray clip = makeWAVClip(std::vector<float>(10, 0.1f), 16000);
    // 43 bytes is one short of a full header, so the tags are refused.
    QVERIFY(!hasWaveTags(clip.left(43)));
    QByteArray notWave = clip;
    // The bytes where "WAVE" belongs are replaced with "AVI ".
    notWave.replace(8, 4, "AVI ");
    QVERIFY(!hasWaveTags(notWave));
    // The data chunk size now claims far more bytes than the clip holds; the tags still pass but
    // parsing must refuse it.
    qToLittleEndian<quint32>(0x7fffffff, clip.data() + 40);
    QVERIFY(hasWaveTags(clip));
    QVERIFY(!parseWavePcm(clip));
}

void TestSoundAnalysis::windowContains_data()
{
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<bool>("inside");
    // A window from 22:30 to 08:00 runs over midnight; its start is inside and its end is outside.
    QTest::newRow("23:59") << "23:59" << "22:30" << "08:00" << true;
    QTest::newRow("00:00") << "00:00" << "22:30" << "08:00" << true;
    QTest::newRow("07:59") << "07:59" << "22:30" << "08:00" << true;
    QTest::newRow("08:00") << "08:00" << "22:30" << "08:00" << false;
    QTest::newRow("22:29") << "22:29" << "22:30" << "08:00" << false;
    QTest::newRow("22:30") << "22:30" << "22:30" << "08:00" << true;
    // Equal start and end make an empty window rather than a whole day.
    QTest::newRow("equal ends: empty") << "22:30" << "22:30" << "22:30" << false;
    QTest::newRow("day window") << "13:00" << "12:00" << "14:00" << true;
}

void TestSoundAnalysis::windowContains()
{
    QFETCH(QString, time);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(bool, inside);
    // Every row uses the same date; only the time of day matters.
    const QDateTime at(QDate(2026, 3, 10), QTime::fromString(time, QStringLiteral("HH:mm")));
    QCOMPARE(sleepAudioWindowContains(at, start, end), inside);
}

void TestSoundAnalysis::windowEnd_data()
{
    QTest::addColumn<QString>("time");
    QTest::addColumn<QDateTime>("end");
    const QDate day(2026, 3, 10);
    // The end is the next 08:00 after the given time; at 08:00 exactly that is the next day's,
    // matching the exclusive end above.
    QTest::newRow("22:00 to next morning") << "22:00" << QDateTime(day.addDays(1), QTime(8, 0));
    QTest::newRow("07:00 same morning") << "07:00" << QDateTime(day, QTime(8, 0));
    QTest::newRow("exactly 08:00") << "08:00" << QDateTime(day.addDays(1), QTime(8, 0));
}

void TestSoundAnalysis::windowEnd()
{
    QFETCH(QString, time);
    QFETCH(QDateTime, end);
    const QDateTime at(QDate(2026, 3, 10), QTime::fromString(time, QStringLiteral("HH:mm")));
    QCOMPARE(sleepAudioWindowEnd(at, QStringLiteral("08:00")), end);
}

void TestSoundAnalysis::minutesOfDay_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("minutes");
    // 22 × 60 + 30 = 1350, and a lone number counts as hours: 7 × 60 = 420.
    QTest::newRow("22:30") << "22:30" << 1350;
    QTest::newRow("one number") << "7" << 420;
    // Empty text gives 0 minutes.
    QTest::newRow("empty") << "" << 0;
    // The expected 315 equals 5 × 60 + 15, so an unreadable leading part does not zero the result.
    QTest::newRow("unreadable hour") << "xx:5:15" << 315;
}

void TestSoundAnalysis::minutesOfDay()
{
    QFETCH(QString, text);
    QFETCH(int, minutes);
    QCOMPARE(sleepAudioMinutesOfDay(text), minutes);
}

// These tests need no GUI, so main is built without one.
BREVARO_TEST_GUILESS_MAIN(TestSoundAnalysis)

} // namespace brevaro

#include "tst_soundanalysis.moc"
