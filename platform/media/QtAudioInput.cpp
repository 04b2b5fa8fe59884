/*
 * Captures the default microphone on a thread of its own. QtAudioInput stays on the caller's
 * thread and drives an AudioCaptureWorker that lives on m_thread. start and stop run the worker's
 * open and close there through blocking queued calls, so they return only once the source is
 * running or gone. The worker cuts the incoming bytes into blocks of AudioInput::blockFrames
 * frames. It keeps the first sample of each frame (channel 0) as a normalised float and passes
 * each block to the handler on the capture thread. A source that stops with an error clears the
 * running flag and emits servicesReset.
 */
#include "platform/media/QtAudioInput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QIODevice>

#include <vector>

namespace brevaro {

// Lives on the capture thread: owns the source and cuts its bytes into blocks of channel 0.
class AudioCaptureWorker : public QObject
{
    Q_OBJECT

public:
    // Closing first lets open be called again without leaving an earlier source behind. Format and
    // handler are stored before the source starts, so readAvailable already has them.
    bool open(const QAudioDevice &device, const QAudioFormat &format, AudioInput::BlockHandler handler)
    {
        close();
        m_format = format;
        m_handler = std::move(handler);
        m_source = new QAudioSource(device, format, this);
        // Room for two blocks. For example, with two channels of 4-byte floats a frame is 8 bytes,
        // so the buffer is 16 × blockFrames bytes.
        m_source->setBufferSize(AudioInput::blockFrames * format.bytesPerFrame() * 2);
        m_io = m_source->start();
        // A null device or an error right after start counts as failure, and close takes the
        // half-made source down again.
        if (!m_io || m_source->error() != QAudio::NoError) {
            close();
            return false;
        }
        m_pending.clear();
        m_pending.reserve(AudioInput::blockFrames * format.bytesPerFrame() * 2);
        m_block.assign(AudioInput::blockFrames, 0.0f);
        connect(m_io, &QIODevice::readyRead, this, &AudioCaptureWorker::readAvailable);
        // Only a stop caused by an error reaches failed(). close disconnects the source before
        // stopping it, so a deliberate stop is not reported.
        connect(m_source, &QAudioSource::stateChanged, this, [this](QAudio::State state) {
            if (state == QAudio::StoppedState && m_source && m_source->error() != QAudio::NoError)
                Q_EMIT failed();
        });
        return true;
    }

    void close()
    {
        if (m_source) {
            m_source->disconnect(this);
            m_source->stop();
            delete m_source;
        }
        m_source = nullptr;
        m_io = nullptr;
        m_handler = nullptr;
    }

Q_SIGNALS:
    void failed();

private:
    // Whole blocks only. For example, with 2.5 blocks of bytes waiting, two blocks go to the
    // handler and the half block stays in m_pending for the next readyRead.
    void readAvailable()
    {
        if (!m_io)
            return;
        m_pending.append(m_io->readAll());
        const int frameBytes = m_format.bytesPerFrame();
        const qsizetype blockBytes = static_cast<qsizetype>(AudioInput::blockFrames) * frameBytes;
        qsizetype offset = 0;
        while (m_pending.size() - offset >= blockBytes) {
            const char *frame = m_pending.constData() + offset;
            for (int i = 0; i < AudioInput::blockFrames; ++i, frame += frameBytes)
                m_block[static_cast<std::size_t>(i)] = m_format.normalizedSampleValue(frame);
            // m_block is refilled for every block, so the handler may use its contents only during
            // the call.
            if (m_handler)
                m_handler(m_block);
            offset += blockBytes;
        }
        if (offset > 0)
            m_pending.remove(0, offset);
    }

    QAudioFormat m_format;
    AudioInput::BlockHandler m_handler;
    QAudioSource *m_source = nullptr;
    QIODevice *m_io = nullptr;
    QByteArray m_pending;
    std::vector<float> m_block;
};

QtAudioInput::QtAudioInput(QObject *parent)
    : AudioInput(parent)
    , m_worker(new AudioCaptureWorker)
{
    m_thread.setObjectName(QStringLiteral("audio-capture"));
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_worker, &AudioCaptureWorker::failed, this, [this] {
        m_running = false;
        Q_EMIT servicesReset();
    });
    connect(&m_devices, &QMediaDevices::audioInputsChanged, this, &AudioInput::routeChanged);
    m_thread.start();
}

// stop must run before quitting the thread. Its blocking call needs the worker's event loop, and
// the thread's finished signal then deletes the worker.
QtAudioInput::~QtAudioInput()
{
    stop();
    m_thread.quit();
    m_thread.wait();
}

std::optional<AudioInput::Format> QtAudioInput::inputFormat() const
{
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull())
        return std::nullopt;
    const QAudioFormat format = device.preferredFormat();
    return Format{static_cast<double>(format.sampleRate()), format.channelCount()};
}

bool QtAudioInput::start(BlockHandler handler)
{
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull())
        return false;
    // Float is preferred when the device accepts it. normalizedSampleValue converts any sample
    // format, so the preferred format stays only as the fallback.
    QAudioFormat format = device.preferredFormat();
    if (format.sampleRate() <= 0 || format.channelCount() <= 0)
        return false;
    QAudioFormat floatFormat = format;
    floatFormat.setSampleFormat(QAudioFormat::Float);
    if (device.isFormatSupported(floatFormat))
        format = floatFormat;
    bool opened = false;
    // The caller waits until open returns on the capture thread, so the captured references stay
    // valid for the whole call.
    QMetaObject::invokeMethod(
        m_worker, [&] { opened = m_worker->open(device, format, std::move(handler)); },
        Qt::BlockingQueuedConnection);
    m_running = opened;
    return opened;
}

void QtAudioInput::stop()
{
    if (!m_running)
        return;
    QMetaObject::invokeMethod(m_worker, [this] { m_worker->close(); }, Qt::BlockingQueuedConnection);
    m_running = false;
}

} // namespace brevaro

#include "QtAudioInput.moc"
