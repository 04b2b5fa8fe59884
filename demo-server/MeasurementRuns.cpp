#include "demo-server/MeasurementRuns.h"

#include "demo-server/PackedBytes.h"

#include <QtEndian>

#include <array>
#include <bit>
#include <optional>

namespace brevaro::demo {

namespace {

// A run: the length of its values (32 bits), the values, then the texts they share.
// A value: its key, start, end, number, metadata id, then its id, user id, metric, text value, unit,
// source and source id, each as a code: none, the one its key gives, one of the shared texts (even)
// or its own bytes (odd).
constexpr quint64 noText = 0;
constexpr quint64 fromKey = 1;

void putOwn(QByteArray &out, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    packed::putNumber(out, 3 + 2 * quint64(utf8.size()));
    out.append(utf8);
}

} // namespace

QByteArray MeasurementRun::pack(std::span<const StoredMeasurement> values)
{
    QByteArray out(4, '\0');
    packed::TextTable shared;
    // Each shared field's text of the value before: most often the same again.
    enum Field { user, metric, text, unit, source, fields };
    std::array<std::pair<QString, quint64>, fields> before{};
    const auto putShared = [&](Field field, const QString &text) {
        auto &[known, code] = before[field];
        if (code == 0 || known != text) {
            known = text;
            code = 2 + 2 * shared.numberOf(text);
        }
        packed::putNumber(out, code);
    };
    const auto putOptional = [&](Field field, const std::optional<QString> &text) {
        if (text)
            putShared(field, *text);
        else
            packed::putNumber(out, noText);
    };
    for (const StoredMeasurement &stored : values) {
        const Measurement &m = stored.value;
        packed::putBytes(out, stored.key.toUtf8());
        packed::putFixed(out, m.startAt.time_since_epoch().count());
        packed::putFixed(out, m.endAt.time_since_epoch().count());
        packed::putFixed(out, std::bit_cast<std::int64_t>(m.value));
        packed::putNumber(out, quint64(stored.metadataID));
        if (m.id.isEmpty()
            || (m.id.size() == uploadedIDPrefix.size() + stored.key.size() && m.id.startsWith(uploadedIDPrefix)
                && m.id.endsWith(stored.key)))
            packed::putNumber(out, fromKey);
        else
            putOwn(out, m.id);
        putOptional(user, m.userId);
        putShared(metric, m.metric);
        putOptional(text, m.textValue);
        putShared(unit, m.unit);
        putShared(source, m.source);
        if (m.sourceId == stored.key)
            packed::putNumber(out, fromKey);
        else
            putOwn(out, m.sourceId);
    }
    qToLittleEndian(quint32(out.size() - 4), out.data());
    shared.append(out);
    return out;
}

MeasurementRun::MeasurementRun(QByteArray packed) : m_packed(std::move(packed))
{
    if (m_packed.size() < 4)
        packed::damaged();
    const qsizetype end = 4 + qsizetype(qFromLittleEndian<quint32>(m_packed.constData()));
    if (end > m_packed.size())
        packed::damaged();
    packed::Reader texts(m_packed, end);
    m_texts = packed::TextTable::read(texts);
    // Where each value starts: its key and fixed fields skipped, then its seven text codes.
    packed::Reader values(QByteArrayView(m_packed).first(end), 4);
    while (!values.atEnd()) {
        m_offsets.push_back(values.at());
        values.bytes();
        values.take(24);
        values.number();
        for (int text = 0; text < 7; ++text) {
            const quint64 code = values.number();
            if (code >= 3 && code % 2 == 1)
                values.take((code - 3) / 2);
        }
    }
}

StoredMeasurement MeasurementRun::at(std::size_t index) const
{
    packed::Reader in(m_packed, m_offsets.at(index));
    StoredMeasurement stored;
    Measurement &m = stored.value;
    stored.key = QString::fromUtf8(in.bytes());
    m.startAt = Timestamp(std::chrono::microseconds(in.fixed()));
    m.endAt = Timestamp(std::chrono::microseconds(in.fixed()));
    m.value = std::bit_cast<double>(in.fixed());
    stored.metadataID = std::int64_t(in.number());
    // `derived`: the text its key gives, for the two texts that can follow from it.
    const auto text = [&](const auto &derived) -> std::optional<QString> {
        const quint64 code = in.number();
        if (code == noText)
            return std::nullopt;
        if (code == fromKey)
            return derived();
        if (code % 2 == 1)
            return QString::fromUtf8(in.take((code - 3) / 2));
        const quint64 shared = (code - 2) / 2;
        if (shared >= m_texts.size())
            packed::damaged();
        return m_texts[shared];
    };
    const auto none = []() -> QString { packed::damaged(); };
    const auto required = [&](const auto &derived) {
        std::optional<QString> found = text(derived);
        if (!found)
            packed::damaged();
        return *std::move(found);
    };
    m.id = required([&] { return uploadedIDPrefix + stored.key; });
    m.userId = text(none);
    m.metric = required(none);
    m.textValue = text(none);
    m.unit = required(none);
    m.source = required(none);
    m.sourceId = required([&] { return stored.key; });
    return stored;
}

std::vector<StoredMeasurement> MeasurementRun::all() const
{
    std::vector<StoredMeasurement> values;
    values.reserve(size());
    for (std::size_t i = 0; i < size(); ++i)
        values.push_back(at(i));
    return values;
}

} // namespace brevaro::demo
