#pragma once

#include "model/JSONValue.h"
#include "model/Timestamp.h"
#include "model/codec/PathNode.h"

#include <QByteArray>
#include <QStringView>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

// Writing side of the codec: JSON text written through a cursor into a buffer of the thread,
// each value reserving its worst case once, then copied to its destination in one piece; or
// written straight at the end of the caller's own byte array.
namespace brevaro::json::detail {

class JsonBuffer
{
public:
    // Takes the thread's buffer (a buffer of its own while another encode on the thread holds it).
    JsonBuffer();
    // Writes at the end of `target`, using its spare capacity first. The text stays there once
    // commit() was called; otherwise `target` gets its old size back.
    explicit JsonBuffer(QByteArray &target);
    ~JsonBuffer();
    JsonBuffer(const JsonBuffer &) = delete;
    JsonBuffer &operator=(const JsonBuffer &) = delete;

    // Room for `size` more characters at the returned cursor; advance() by what was written.
    char *reserve(std::size_t size)
    {
        if (static_cast<std::size_t>(m_end - m_cursor) < size) [[unlikely]]
            grow(size);
        return m_cursor;
    }
    void advance(char *to) { m_cursor = to; }

    void put(char c) { *reserve(1) = c; ++m_cursor; }
    void append(std::string_view text)
    {
        std::memcpy(reserve(text.size()), text.data(), text.size());
        m_cursor += text.size();
    }
    std::string_view text() const { return {m_begin, static_cast<std::size_t>(m_cursor - m_begin)}; }
    void commit() { m_committed = true; }

private:
    void grow(std::size_t size);

    std::unique_ptr<char[]> m_data; // the thread's buffer while held, else one of its own
    std::size_t m_size = 0;
    bool m_threadBuffer = false;
    QByteArray *m_target = nullptr;
    qsizetype m_targetSize = 0; // the target's size before this text
    bool m_committed = false;
    char *m_begin = nullptr;
    char *m_cursor = nullptr;
    char *m_end = nullptr;
};

// UTF-16 text as a JSON string in UTF-8 (a lone surrogate becomes U+FFFD).
void writeString(JsonBuffer &out, QStringView text);
void writeUtf8String(JsonBuffer &out, std::string_view utf8);
// A finite number in its shortest round-trip form; a non-finite one fails with the path.
void writeDouble(JsonBuffer &out, double number, const PathNode *path);
void writeSigned(JsonBuffer &out, qint64 number);
void writeUnsigned(JsonBuffer &out, quint64 number);
void writeTimestamp(JsonBuffer &out, Timestamp time);
void writeJSONValue(JsonBuffer &out, const JSONValue &value, const PathNode *path);

} // namespace brevaro::json::detail
