/*
 * Gives alert and training rows their identity texts, keeps one shared empty snapshot, and encodes
 * and decodes the watch path's three record kinds through the codec, with keys named as declared.
 */
#include "watchlink/WatchRecords.h"

#include "model/codec/Codec.h"

#include <chrono>
#include <charconv>

namespace brevaro {

QString WatchAlertSnapshot::identity() const
{
    return severity + u':' + title;
}

QString WatchTrainingSnapshot::identity() const
{
    // Seconds since 1970 as a double; without a start the value is 0, which the steps below turn
    // into "0.0".
    const double seconds = scheduledStart
                               ? std::chrono::duration<double>(scheduledStart->time_since_epoch()).count()
                               : 0.0;
    char buffer[64];
    // Without a format, std::to_chars picks the shortest text that reads back exactly, in fixed or
    // exponent form: a start 90 seconds after 1970 gives "90", and the suffix makes it "90.0".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds);
    std::string text(buffer, result.ptr);
    // The shortest form reads back exactly; a whole number still gets one fraction digit.
    if (text.find_first_of(".eE") == std::string::npos && text.find("inf") == std::string::npos
        && text.find("nan") == std::string::npos)
        text += ".0";
    return title + u':' + QString::fromStdString(text);
}

const BrevaroWatchSnapshot &BrevaroWatchSnapshot::empty()
{
    // Built once on first use and handed out by reference, so each caller sees the same object.
    static const BrevaroWatchSnapshot snapshot = [] {
        BrevaroWatchSnapshot empty;
        using namespace std::chrono;
        empty.updatedAt = Timestamp(sys_days(year(1) / January / 1));
        return empty;
    }();
    return snapshot;
}

QByteArray encodeWatchJson(const BrevaroWatchSnapshot &snapshot)
{
    return json::encode(snapshot, json::KeyStyle::asDeclared);
}

QByteArray encodeWatchJson(const StoryWatchEnvelope &envelope)
{
    return json::encode(envelope, json::KeyStyle::asDeclared);
}

QByteArray encodeWatchJson(const StoryWatchAction &action)
{
    return json::encode(action, json::KeyStyle::asDeclared);
}

BrevaroWatchSnapshot decodeWatchSnapshot(QByteArrayView json)
{
    return json::decode<BrevaroWatchSnapshot>(json, json::KeyStyle::asDeclared);
}

StoryWatchEnvelope decodeStoryEnvelope(QByteArrayView json)
{
    return json::decode<StoryWatchEnvelope>(json, json::KeyStyle::asDeclared);
}

StoryWatchAction decodeStoryAction(QByteArrayView json)
{
    return json::decode<StoryWatchAction>(json, json::KeyStyle::asDeclared);
}

} // namespace brevaro
