#pragma once

#include <QByteArrayView>

#include <functional>
#include <memory>

// Inflates a gzip-compressed answer body piece by piece, never more at once than a small buffer,
// so a compressed answer cannot grow past the answer limits unseen.
namespace brevaro {

class GzipInflater
{
public:
    enum class Result { ok, malformed, stopped };
    // Takes each inflated piece; false stops the inflating.
    using Output = std::function<bool(QByteArrayView piece)>;

    GzipInflater();
    ~GzipInflater();
    GzipInflater(const GzipInflater &) = delete;
    GzipInflater &operator=(const GzipInflater &) = delete;

    Result inflate(QByteArrayView compressed, const Output &output);
    // The compressed stream has ended where it should (more members may follow).
    bool atEnd() const { return m_atEnd; }

private:
    struct Stream;
    std::unique_ptr<Stream> m_stream;
    bool m_atEnd = false;
};

} // namespace brevaro
