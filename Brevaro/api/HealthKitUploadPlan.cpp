#include "api/HealthKitUploadPlan.h"

#include "model/codec/Codec.h"

#include <algorithm>

namespace brevaro {

namespace {

constexpr std::array<std::string_view, 3> kindKeys{"\"workouts\":[]", "\"measurements\":[]", "\"nutrition\":[]"};

} // namespace

HealthKitUploadPlan::HealthKitUploadPlan(const HealthKitImport &upload)
    : m_upload(upload),
      m_total(upload.workouts.size() + upload.measurements.size() + upload.nutrition.size())
{
}

std::size_t HealthKitUploadPlan::length(Kind kind) const
{
    switch (kind) {
    case Kind::workouts: return m_upload.workouts.size();
    case Kind::measurements: return m_upload.measurements.size();
    case Kind::nutrition: return m_upload.nutrition.size();
    }
    return 0;
}

bool HealthKitUploadPlan::reachesEnd(Kind kind, std::size_t listEnd) const
{
    if (listEnd < length(kind))
        return false;
    for (std::size_t later = static_cast<std::size_t>(kind) + 1; later < 3; ++later) {
        if (m_sent[later] < length(static_cast<Kind>(later)))
            return false;
    }
    return true;
}

HealthKitUploadPlan::Envelope HealthKitUploadPlan::envelope(Kind kind, bool flag)
{
    // The record's own encoding of an empty import gives the keys, their order and the flag; the
    // elements go between the brackets of their list.
    HealthKitImport empty;
    empty.fullResyncComplete = flag;
    std::string text;
    json::encodeAppend(text, empty);
    const std::string_view key = kindKeys[static_cast<std::size_t>(kind)];
    const std::size_t split = text.find(key) + key.size() - 1; // just before "]"
    return {text.substr(0, split), text.substr(split)};
}

const std::array<HealthKitUploadPlan::Envelope, 2> &HealthKitUploadPlan::envelopes()
{
    if (m_envelopeKind != m_kind) {
        const auto kind = static_cast<Kind>(m_kind);
        m_envelopes = {envelope(kind, false), envelope(kind, true)};
        m_envelopeKind = m_kind;
    }
    return m_envelopes;
}

std::size_t HealthKitUploadPlan::encodeFitting(std::size_t most)
{
    const auto kind = static_cast<Kind>(m_kind);
    const std::array<Envelope, 2> &wraps = envelopes();
    OpenBody &open = m_open;
    if (open.text.isEmpty()) {
        open.text.append(wraps[0].head.data(), static_cast<qsizetype>(wraps[0].head.size()));
        open.headSize = open.text.size();
    }
    const std::size_t first = m_sent[m_kind];
    for (std::size_t count = 1; count <= most; ++count) {
        if (count > open.ends.size()) {
            const std::size_t index = first + count - 1;
            switch (kind) {
            case Kind::workouts: json::encodeAppend(open.text, m_upload.workouts[index]); break;
            case Kind::measurements: json::encodeAppend(open.text, m_upload.measurements[index]); break;
            case Kind::nutrition: json::encodeAppend(open.text, m_upload.nutrition[index]); break;
            }
            open.ends.push_back(open.text.size());
            open.text.append(',');
            if (count == 1) {
                // Room for the rest of the body, sized on its first element, so that the body
                // is not copied while it grows.
                const auto each = static_cast<std::size_t>(open.text.size() - open.headSize);
                const std::size_t rest = each * (most - 1);
                const std::size_t wanted = static_cast<std::size_t>(open.text.size()) + rest + rest / 8 + 64;
                open.text.reserve(static_cast<qsizetype>(std::min(wanted, maxBodyBytes + each + 64)));
            }
        }
        const Envelope &wrap = wraps[m_upload.fullResyncComplete && reachesEnd(kind, first + count) ? 1 : 0];
        const auto elements = static_cast<std::size_t>(open.ends[count - 1] - open.headSize);
        if (wrap.head.size() + elements + wrap.tail.size() > maxBodyBytes)
            return count - 1;
    }
    return most;
}

QByteArray HealthKitUploadPlan::closeBody(std::size_t count, const Envelope &envelope)
{
    OpenBody &open = m_open;
    const qsizetype end = open.ends[count - 1];
    OpenBody rest;
    if (count < open.ends.size()) {
        // A cut: the elements left out move behind the head of the next body.
        const qsizetype from = end + 1; // after the comma
        rest.text.reserve(open.text.capacity());
        rest.text.append(open.text.constData(), open.headSize);
        rest.headSize = open.headSize;
        rest.text.append(open.text.constData() + from, open.text.size() - from);
        for (std::size_t i = count; i < open.ends.size(); ++i)
            rest.ends.push_back(open.ends[i] - from + rest.headSize);
    }
    QByteArray body = std::move(open.text);
    body.truncate(end);
    const QByteArrayView head(envelope.head.data(), static_cast<qsizetype>(envelope.head.size()));
    if (QByteArrayView(body.constData(), open.headSize) != head)
        body.replace(0, open.headSize, head);
    body.append(envelope.tail.data(), static_cast<qsizetype>(envelope.tail.size()));
    m_open = std::move(rest);
    return body;
}

std::optional<HealthKitUploadPlan::Piece> HealthKitUploadPlan::next()
{
    if (m_total == 0) {
        if (!m_upload.fullResyncComplete || m_emptyBodySent)
            return std::nullopt;
        m_emptyBodySent = true;
        Piece piece;
        piece.body = json::encode(m_upload);
        piece.fullResyncComplete = true;
        return piece;
    }

    while (m_kind < 3 && m_sent[m_kind] >= length(static_cast<Kind>(m_kind))) {
        ++m_kind;
        m_open = {};
    }
    if (m_kind >= 3)
        return std::nullopt;

    const Kind kind = static_cast<Kind>(m_kind);
    const std::size_t first = m_sent[m_kind];
    const std::size_t most = std::min(maxElements[m_kind], length(kind) - first);
    // The size grows with the count: halving keeps the largest of most, most / 2, ... that fits.
    const std::size_t fitting = encodeFitting(most);
    std::size_t count = most;
    while (count > fitting && count >= 2)
        count /= 2;
    const bool flag = m_upload.fullResyncComplete && reachesEnd(kind, first + count);

    Piece piece;
    piece.body = closeBody(count, envelopes()[flag ? 1 : 0]);
    m_sent[m_kind] = first + count;
    piece.kind = kind;
    piece.first = first;
    piece.count = count;
    piece.fullResyncComplete = flag;
    return piece;
}

} // namespace brevaro
