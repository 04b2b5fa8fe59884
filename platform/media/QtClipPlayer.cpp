/*
 * Plays a clip of raw PCM held in memory through a QAudioSink on the default output. play builds a
 * sink for the clip's format, replaces any earlier clip, keeps the bytes and feeds them through a
 * QBuffer. restart plays the same bytes from the start, stop halts without dropping the clip, and
 * clear drops sink and bytes. Sink state changes are forwarded as playingChanged.
 */
#include "platform/media/QtClipPlayer.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>

namespace brevaro {

QtClipPlayer::QtClipPlayer(QObject *parent)
    : ClipPlayer(parent)
{
}

QtClipPlayer::~QtClipPlayer() = default;

bool QtClipPlayer::play(const QByteArray &pcm, int sampleRate, int channels, int bitsPerSample)
{
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return false;
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(channels);
    // Only 8, 16 and 32 bits are accepted. Any other depth fails before the current clip is
    // touched.
    switch (bitsPerSample) {
    case 8:
        format.setSampleFormat(QAudioFormat::UInt8);
        break;
    case 16:
        format.setSampleFormat(QAudioFormat::Int16);
        break;
    case 32:
        format.setSampleFormat(QAudioFormat::Int32);
        break;
    default:
        return false;
    }
    auto sink = std::make_unique<QAudioSink>(device, format);
    // The old clip ends only once the new one is ready to take its place.
    clear();
    m_sink = std::move(sink);
    m_pcm = pcm;
    connect(m_sink.get(), &QAudioSink::stateChanged, this, &ClipPlayer::playingChanged);
    if (!startSink()) {
        clear();
        return false;
    }
    return true;
}

bool QtClipPlayer::startSink()
{
    // Stopping, then reopening the buffer over the kept bytes, rewinds the clip to its first
    // sample.
    m_sink->stop();
    m_buffer.close();
    m_buffer.setData(m_pcm);
    if (!m_buffer.open(QIODevice::ReadOnly))
        return false;
    m_sink->start(&m_buffer);
    return m_sink->error() == QAudio::NoError && m_sink->state() != QAudio::StoppedState;
}

bool QtClipPlayer::restart()
{
    return m_sink && startSink();
}

void QtClipPlayer::stop()
{
    if (m_sink)
        m_sink->stop();
}

void QtClipPlayer::clear()
{
    if (m_sink) {
        m_sink->disconnect(this);
        m_sink->stop();
    }
    m_sink.reset();
    m_buffer.close();
    m_pcm.clear();
}

bool QtClipPlayer::isPlaying() const
{
    // Active while data flows; Idle once the buffer has run dry.
    return m_sink && m_sink->state() == QAudio::ActiveState;
}

} // namespace brevaro
