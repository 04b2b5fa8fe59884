/*
 * Checks and takes apart a RIFF/WAVE byte buffer holding uncompressed integer PCM. parseWavePcm
 * walks the chunks after the 12-byte RIFF header and rejects any chunk whose declared size runs
 * past the buffer. It takes the format from the "fmt " chunk and stops at the first "data" chunk,
 * which must come after that format chunk.
 */
#include "platform/audio/WavePcm.h"

#include <QtEndian>

namespace brevaro {

bool hasRiffWaveTags(const QByteArray &bytes)
{
    return bytes.size() >= 44 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WAVE";
}

std::optional<WavePcm> parseWavePcm(const QByteArray &bytes)
{
    if (!hasRiffWaveTags(bytes))
        return std::nullopt;
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype total = bytes.size();
    std::optional<WavePcm> result;
    bool haveFormat = false;
    WavePcm pcm;
    qsizetype offset = 12;
    while (offset + 8 <= total) {
        const QByteArray tag = bytes.mid(offset, 4);
        const quint32 size = qFromLittleEndian<quint32>(data + offset + 4);
        const qsizetype body = offset + 8;
        // The comparison is done in 64 bits, so a size near 4 GiB cannot wrap. total - body is
        // never negative, because the loop condition keeps offset + 8 <= total.
        if (static_cast<quint64>(size) > static_cast<quint64>(total - body))
            return std::nullopt;
        if (tag == "fmt ") {
            // Format tag 1 is integer PCM. A chunk shorter than 16 bytes could not hold the
            // bits-per-sample field at body + 14.
            if (size < 16 || qFromLittleEndian<quint16>(data + body) != 1)
                return std::nullopt;
            pcm.channels = qFromLittleEndian<quint16>(data + body + 2);
            pcm.sampleRate = static_cast<int>(qFromLittleEndian<quint32>(data + body + 4));
            pcm.bitsPerSample = qFromLittleEndian<quint16>(data + body + 14);
            haveFormat = pcm.channels > 0 && pcm.sampleRate > 0 && pcm.sampleRate <= 384000
                && (pcm.bitsPerSample == 8 || pcm.bitsPerSample == 16 || pcm.bitsPerSample == 32);
            if (!haveFormat)
                return std::nullopt;
        } else if (tag == "data") {
            if (!haveFormat)
                return std::nullopt;
            const int frameBytes = pcm.channels * pcm.bitsPerSample / 8;
            // A trailing partial frame is dropped: stereo 16-bit gives frameBytes 4, so a size of
            // 10 keeps 8 bytes.
            pcm.samples = bytes.mid(body, static_cast<qsizetype>(size - size % static_cast<quint32>(frameBytes)));
            result = pcm;
            break;
        }
        // Chunks are padded to an even length.
        offset = body + static_cast<qsizetype>(size) + (size & 1u);
    }
    // Without any data chunk the loop runs out and result stays empty.
    return result;
}

} // namespace brevaro
