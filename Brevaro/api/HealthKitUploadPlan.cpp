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

void HealthKitUploadPlan::EncodedWindow::drop(std::size_t count)
{
    const std::size_t cut = bytes(count);
    text.erase(0, cut);
    ends.erase(ends.begin(), ends.begin() + static_cast<std::ptrdiff_t>(count));
    for (std::size_t &end : ends)
        end -= cut;
    first += count;
}

void HealthKitUploadPlan::encodeUpTo(Kind kind, std::size_t listEnd)
{
    for (std::size_t index = m_window.first + m_window.ends.size(); index < listEnd; ++index) {
        switch (kind) {
        case Kind::workouts: json::encodeAppend(m_window.text, m_upload.workouts[index]); break;
        case Kind::measurements: json::encodeAppend(m_window.text, m_upload.measurements[index]); break;
        case Kind::nutrition: json::encodeAppend(m_window.text, m_upload.nutrition[index]); break;
        }
        m_window.ends.push_back(m_window.text.size());
    }
}

void HealthKitUploadPlan::envelope(Kind kind, bool flag, std::string &prefix, std::string &suffix) const
{
    // The record's own encoding of an empty import gives the keys, their order and the flag; the
    // elements go between the brackets of their list.
    HealthKitImport empty;
    empty.fullResyncComplete = flag;
    std::string text;
    json::encodeAppend(text, empty);
    const std::string_view key = kindKeys[static_cast<std::size_t>(kind)];
    const std::size_t at = text.find(key);
    const std::size_t split = at + key.size() - 1; // just before "]"
    prefix.assign(text, 0, split);
    suffix.assign(text, split, std::string::npos);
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
        m_window = {};
        if (m_kind < 3)
            m_window.first = m_sent[m_kind];
    }
    if (m_kind >= 3)
        return std::nullopt;

    const Kind kind = static_cast<Kind>(m_kind);
    const std::size_t first = m_sent[m_kind];
    std::size_t count = std::min(maxElements[m_kind], length(kind) - first);
    encodeUpTo(kind, first + count);

    std::string prefix;
    std::string suffix;
    bool flag = false;
    for (;;) {
        flag = m_upload.fullResyncComplete && reachesEnd(kind, first + count);
        envelope(kind, flag, prefix, suffix);
        const std::size_t size = prefix.size() + m_window.bytes(count) + (count - 1) + suffix.size();
        if (size <= maxBodyBytes || count < 2)
            break;
        count /= 2;
    }

    std::string body;
    body.reserve(prefix.size() + m_window.bytes(count) + count + suffix.size());
    body += prefix;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            body += ',';
        const std::size_t begin = i == 0 ? 0 : m_window.ends[i - 1];
        body.append(m_window.text, begin, m_window.ends[i] - begin);
    }
    body += suffix;

    m_window.drop(count);
    m_sent[m_kind] = first + count;

    Piece piece;
    piece.body = QByteArray(body.data(), static_cast<qsizetype>(body.size()));
    piece.kind = kind;
    piece.first = first;
    piece.count = count;
    piece.fullResyncComplete = flag;
    return piece;
}

} // namespace brevaro
