#pragma once

#include "platform/watch/WatchSession.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCborMap>
#include <QString>

#include <optional>

// Reading the watch connection's CBOR, which comes from the other program or from a spool file
// that a crash may have cut short: nothing decoded is used unless the bytes parsed cleanly.
namespace brevaro::watchcbor {

// What one frame or spool entry may expand to: items (keys, values and list entries counted
// alike) and nesting. A body within the link's own limits stays far below both.
constexpr qsizetype maxItems = 100'000;
constexpr int maxDepth = 64;

// The map that `bytes` holds and nothing else; nothing when the bytes are malformed, hold another
// type or go beyond the limits above.
std::optional<QCborMap> readMap(QByteArrayView bytes);

// The fields of a decoded map, each read as the one type its key may have. An absent key reads as
// empty; a key of another type also reads as empty and makes the whole map invalid.
class Fields
{
public:
    explicit Fields(QCborMap map)
        : m_map(std::move(map))
    {
    }

    QString text(QLatin1StringView key);
    qint64 integer(QLatin1StringView key);
    bool boolean(QLatin1StringView key);
    QByteArray bytes(QLatin1StringView key);
    WatchDictionary dictionary(QLatin1StringView key);
    QStringList texts(QLatin1StringView key);
    bool contains(QLatin1StringView key) const { return m_map.contains(key); }
    bool valid() const { return m_valid; }

private:
    QCborValue take(QLatin1StringView key, QCborValue::Type type);

    QCborMap m_map;
    bool m_valid = true;
};

// One frame of the connection, each key read as its one type. Keys a frame's type does not use
// are left empty.
struct Frame
{
    QString type;                // "t"
    QString origin;              // "o": the sending spool of an item
    qint64 sequence = 0;         // "s": the item's number
    QString id;                  // "i" of files and of acknowledgements of files
    qint64 number = 0;           // "i" of messages and their replies
    QString kind;                // "k": what an acknowledgement is for
    qint64 newest = 0;           // "n": the newest context number the receiver has (a refusal)
    bool wantsReply = false;     // "r"
    QString error;               // "x"
    WatchDictionary body;        // "b" of items, messages and replies
    QByteArray chunk;            // "b" of a file chunk
    WatchDictionary metadata;    // "m"
    qint64 size = 0;             // "z"
};

// Nothing when the frame is malformed or one of its keys has another type.
std::optional<Frame> readFrame(QByteArrayView bytes);

} // namespace brevaro::watchcbor
