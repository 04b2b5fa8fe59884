#include "api/GzipInflater.h"

#include <zlib.h>

#include <array>

namespace brevaro {

namespace {

constexpr int gzipOnly = 16 + MAX_WBITS;

} // namespace

struct GzipInflater::Stream
{
    z_stream z{};
    bool initialised = false;
    std::array<char, 64 * 1024> out;
};

GzipInflater::GzipInflater() : m_stream(std::make_unique<Stream>())
{
    m_stream->initialised = inflateInit2(&m_stream->z, gzipOnly) == Z_OK;
}

GzipInflater::~GzipInflater()
{
    if (m_stream->initialised)
        inflateEnd(&m_stream->z);
}

GzipInflater::Result GzipInflater::inflate(QByteArrayView compressed, const Output &output)
{
    z_stream &z = m_stream->z;
    if (!m_stream->initialised)
        return Result::malformed;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.data()));
    z.avail_in = uInt(compressed.size());
    // Output the last call could not hold waits inside zlib even when all input is taken.
    bool outputFull = false;
    while (z.avail_in > 0 || outputFull) {
        if (m_atEnd) {
            // Another member follows the one that ended (gzip allows several in a row).
            if (inflateReset(&z) != Z_OK)
                return Result::malformed;
            m_atEnd = false;
        }
        z.next_out = reinterpret_cast<Bytef *>(m_stream->out.data());
        z.avail_out = uInt(m_stream->out.size());
        const int status = ::inflate(&z, Z_NO_FLUSH);
        // What came out before a fault is handed on first: the output is the same however the
        // input was split.
        const qsizetype produced = qsizetype(m_stream->out.size() - z.avail_out);
        outputFull = z.avail_out == 0 && status != Z_STREAM_END;
        if (produced > 0 && !output(QByteArrayView(m_stream->out.data(), produced)))
            return Result::stopped;
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
            return Result::malformed;
        if (status == Z_STREAM_END)
            m_atEnd = true;
        else if (status == Z_BUF_ERROR && produced == 0)
            // No progress: all input was taken (fine), or zlib cannot go on with it (not gzip).
            return z.avail_in == 0 ? Result::ok : Result::malformed;
    }
    return Result::ok;
}

} // namespace brevaro
