#pragma once

#include "model/HealthKitUploadRecords.h"

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace brevaro {

// Cuts one HealthKit import into request bodies: all workouts first, then all measurements, then
// all nutrition entries; one kind of list per body, at most 50 / 750 / 100 elements and at most
// 786,432 bytes (a body of one element is sent however large). A body over the bound is halved
// until it fits. Every element is encoded exactly once, straight into the body being built, and
// only until the body no longer fits; the elements a cut leaves out move on to start the next
// body. Only the body that reaches the end of all three lists carries the import's full re-sync
// flag.
class HealthKitUploadPlan
{
public:
    enum class Kind { workouts, measurements, nutrition };

    static constexpr std::size_t maxBodyBytes = 786'432;
    static constexpr std::array<std::size_t, 3> maxElements{50, 750, 100};

    struct Piece
    {
        QByteArray body;
        Kind kind = Kind::workouts;
        std::size_t first = 0; // index of the piece's first element in its list
        std::size_t count = 0;
        bool fullResyncComplete = false;
    };

    // The import must outlive the plan.
    explicit HealthKitUploadPlan(const HealthKitImport &upload);

    // True when there is nothing to send at all (three empty lists, flag clear).
    bool isEmpty() const { return m_total == 0 && !m_upload.fullResyncComplete; }

    // The next body, or nullopt when everything has been handed out. The piece counts as sent:
    // the next call continues after it.
    std::optional<Piece> next();

private:
    // The body being built: the head of its envelope, then the encoded elements not yet handed
    // out, each followed by a comma, in list order from m_sent of the current kind.
    struct OpenBody
    {
        QByteArray text;
        qsizetype headSize = 0;
        std::vector<qsizetype> ends; // end offset in `text` of each element (before its comma)
    };
    // An import with an empty list of one kind, split where that list's elements go.
    struct Envelope
    {
        std::string head;
        std::string tail;
    };

    std::size_t length(Kind kind) const;
    bool reachesEnd(Kind kind, std::size_t listEnd) const;
    static Envelope envelope(Kind kind, bool flag);
    // Without and with the flag, for the current kind.
    const std::array<Envelope, 2> &envelopes();
    // Encodes the current kind's elements into the open body, at most `most` from m_sent, until
    // one does not fit; returns how many fit.
    std::size_t encodeFitting(std::size_t most);
    // The open body's first `count` elements in `envelope`; the others start the next body.
    QByteArray closeBody(std::size_t count, const Envelope &envelope);

    const HealthKitImport &m_upload;
    std::size_t m_total = 0;
    std::array<std::size_t, 3> m_sent{};
    std::size_t m_kind = 0;
    bool m_emptyBodySent = false;
    OpenBody m_open;
    std::array<Envelope, 2> m_envelopes;
    std::size_t m_envelopeKind = 3; // the kind m_envelopes belong to (3: none yet)
};

} // namespace brevaro
