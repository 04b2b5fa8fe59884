#pragma once

#include "model/HealthKitUploadRecords.h"

#include <QByteArray>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace brevaro {

// Cuts one HealthKit import into request bodies: all workouts first, then all measurements, then
// all nutrition entries; one kind of list per body, at most 50 / 750 / 100 elements and at most
// 786,432 bytes (a body of one element is sent however large). Every element is encoded exactly
// once: a body is spliced together from the elements' own texts, and a cut only drops elements
// from the end of the slice, whose texts are kept for the next body. Only the body that reaches
// the end of all three lists carries the import's full re-sync flag.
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
    // Texts of the encoded, not yet handed-out elements of the current kind, in list order.
    struct EncodedWindow
    {
        std::string text;
        std::vector<std::size_t> ends; // end offset in `text` of each element
        std::size_t first = 0;         // list index of the window's first element

        std::size_t bytes(std::size_t count) const { return count == 0 ? 0 : ends[count - 1]; }
        void drop(std::size_t count);
    };

    std::size_t length(Kind kind) const;
    void encodeUpTo(Kind kind, std::size_t listEnd);
    bool reachesEnd(Kind kind, std::size_t listEnd) const;
    // The body of an import whose `kind` list holds the window's first `count` elements.
    void envelope(Kind kind, bool flag, std::string &prefix, std::string &suffix) const;

    const HealthKitImport &m_upload;
    std::size_t m_total = 0;
    std::array<std::size_t, 3> m_sent{};
    std::size_t m_kind = 0;
    bool m_emptyBodySent = false;
    EncodedWindow m_window;
};

} // namespace brevaro
