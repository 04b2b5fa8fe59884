#include "demo-server/PackedBytes.h"

#include <QtEndian>

#include <stdexcept>

namespace brevaro::demo::packed {

void putNumber(QByteArray &out, quint64 number)
{
    while (number >= 0x80) {
        out.append(char((number & 0x7f) | 0x80));
        number >>= 7;
    }
    out.append(char(number));
}

void putFixed(QByteArray &out, std::int64_t number)
{
    char bytes[8];
    qToLittleEndian(number, bytes);
    out.append(bytes, 8);
}

void putBytes(QByteArray &out, QByteArrayView bytes)
{
    putNumber(out, quint64(bytes.size()));
    out.append(bytes);
}

void damaged()
{
    throw std::runtime_error(QStringLiteral("Gespeicherte Werte sind beschädigt.").toStdString());
}

quint64 Reader::number()
{
    quint64 number = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        if (atEnd())
            damaged();
        const auto byte = quint8(m_bytes[m_at++]);
        number |= quint64(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            return number;
    }
    damaged();
}

std::int64_t Reader::fixed()
{
    return qFromLittleEndian<std::int64_t>(take(8).data());
}

QByteArrayView Reader::take(quint64 size)
{
    if (size > quint64(m_bytes.size() - m_at))
        damaged();
    const QByteArrayView taken = m_bytes.sliced(m_at, qsizetype(size));
    m_at += qsizetype(size);
    return taken;
}

quint64 Reader::count(qsizetype smallest)
{
    const quint64 count = number();
    if (count > quint64(m_bytes.size() - m_at) / quint64(smallest))
        damaged();
    return count;
}

quint64 TextTable::numberOf(const QString &text)
{
    const auto [at, added] = m_numbers.try_emplace(text, quint64(m_order.size()));
    if (added)
        m_order.push_back(&at->first);
    return at->second;
}

void TextTable::append(QByteArray &out) const
{
    putNumber(out, m_order.size());
    for (const QString *text : m_order)
        putBytes(out, text->toUtf8());
}

std::vector<QString> TextTable::read(Reader &in)
{
    const quint64 count = in.count();
    std::vector<QString> texts;
    texts.reserve(count);
    for (quint64 i = 0; i < count; ++i)
        texts.push_back(QString::fromUtf8(in.bytes()));
    return texts;
}

} // namespace brevaro::demo::packed
