#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <map>
#include <vector>

// What the upload database's packed blobs are made of: numbers of seven bits a byte, fixed 64-bit
// numbers, byte strings after their length, and tables of the texts a blob repeats.
namespace brevaro::demo::packed {

void putNumber(QByteArray &out, quint64 number);
void putFixed(QByteArray &out, std::int64_t number);
void putBytes(QByteArray &out, QByteArrayView bytes);

// Throws std::runtime_error: "Gespeicherte Werte sind beschädigt."
[[noreturn]] void damaged();

// Reads a blob from `at` on; anything that would run past its end is damage.
class Reader
{
public:
    Reader(QByteArrayView bytes, qsizetype at) : m_bytes(bytes), m_at(at) {}

    qsizetype at() const { return m_at; }
    bool atEnd() const { return m_at >= m_bytes.size(); }
    quint64 number();
    std::int64_t fixed();
    QByteArrayView take(quint64 size);
    QByteArrayView bytes() { return take(number()); }
    // A count of things each at least `smallest` bytes long, refused when the rest cannot hold them.
    quint64 count(qsizetype smallest = 1);

private:
    QByteArrayView m_bytes;
    qsizetype m_at;
};

// The texts a blob repeats, numbered from 0 as they first appear and stored once.
class TextTable
{
public:
    quint64 numberOf(const QString &text);
    // Their count, then each one's UTF-8.
    void append(QByteArray &out) const;
    static std::vector<QString> read(Reader &in);

private:
    std::map<QString, quint64> m_numbers;
    std::vector<const QString *> m_order;
};

} // namespace brevaro::demo::packed
