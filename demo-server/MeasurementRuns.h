#pragma once

#include "model/MeasurementRecords.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <span>
#include <vector>

namespace brevaro::demo {

// An uploaded value's id: its key after this prefix.
inline const QString uploadedIDPrefix = QStringLiteral("apple-");

// One uploaded value as it is stored: its key, the record without its metadata, and the id of
// its metadata (0: none). A record without an id has the one its key gives (as read back): an
// upload leaves it out rather than making it for every value.
struct StoredMeasurement
{
    QString key;
    Measurement value;
    std::int64_t metadataID = 0;
};

// The values of consecutive rows packed into one blob, a request's worth at a time: a row of its
// own for each value (with an index on its key and one on its metric) made every upload write and
// commit three B-tree entries per value, far more than the app spends sending it.
//
// Each value keeps its key, times, number and metadata id; its texts that repeat (user, metric,
// unit, source, a stage's name) are kept once per run, and its id and source id are not kept at
// all when they follow from the key, as they do for every upload.
class MeasurementRun
{
public:
    // Throws std::runtime_error when the blob is damaged.
    explicit MeasurementRun(QByteArray packed);

    static QByteArray pack(std::span<const StoredMeasurement> values);

    std::size_t size() const { return m_offsets.size(); }
    StoredMeasurement at(std::size_t index) const;
    std::vector<StoredMeasurement> all() const;

private:
    QByteArray m_packed;
    std::vector<qsizetype> m_offsets;
    std::vector<QString> m_texts;
};

} // namespace brevaro::demo
