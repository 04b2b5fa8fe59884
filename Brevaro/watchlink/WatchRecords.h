#pragma once

#include "model/StoryRecords.h"
#include "model/Timestamp.h"

#include <QByteArray>
#include <QString>
#include <boost/describe.hpp>

#include <optional>
#include <vector>

// The records both programs exchange over the watch connection: the status snapshot and the story
// records. On this path the JSON keys are the field names themselves and dates are UTC
// ISO-8601 texts with whole seconds.
namespace brevaro {

struct WatchMetricSnapshot
{
    QString key;
    QString label;
    double value = 0;
    QString unit;
    QString symbol;

    friend bool operator==(const WatchMetricSnapshot &, const WatchMetricSnapshot &) = default;
};
BOOST_DESCRIBE_STRUCT(WatchMetricSnapshot, (), (key, label, value, unit, symbol))

struct WatchAlertSnapshot
{
    QString severity;
    QString title;
    QString nextStep;

    // "severity:title".
    QString identity() const;
    friend bool operator==(const WatchAlertSnapshot &, const WatchAlertSnapshot &) = default;
};
BOOST_DESCRIBE_STRUCT(WatchAlertSnapshot, (), (severity, title, nextStep))

struct WatchTrainingSnapshot
{
    QString title;
    std::optional<Timestamp> scheduledStart;
    qint64 durationMinutes = 0;
    QString intensity;

    // "title:" and the start in seconds since 1970 as the shortest exact floating-point text with
    // at least one fraction digit ("0.0" without start).
    QString identity() const;
    friend bool operator==(const WatchTrainingSnapshot &, const WatchTrainingSnapshot &) = default;
};
BOOST_DESCRIBE_STRUCT(WatchTrainingSnapshot, (), (title, scheduledStart, durationMinutes, intensity))

struct BrevaroWatchSnapshot
{
    QString accountID;
    QString displayName;
    Timestamp updatedAt{};
    std::optional<qint64> fitnessScore;
    std::optional<qint64> fitnessAge;
    std::optional<double> vo2max;
    std::vector<WatchMetricSnapshot> metrics;
    std::vector<WatchAlertSnapshot> alerts;
    std::vector<WatchTrainingSnapshot> training;
    double calorieTarget = 0;
    double proteinTarget = 0;
    double carbTarget = 0;
    double fatTarget = 0;

    // Nobody signed in, built at the distant past (1 January of year 1, 00:00 UTC).
    static const BrevaroWatchSnapshot &empty();
    friend bool operator==(const BrevaroWatchSnapshot &, const BrevaroWatchSnapshot &) = default;
};
BOOST_DESCRIBE_STRUCT(BrevaroWatchSnapshot, (),
                      (accountID, displayName, updatedAt, fitnessScore, fitnessAge, vo2max, metrics, alerts,
                       training, calorieTarget, proteinTarget, carbTarget, fatTarget))

// One journey as the watch shows it.
struct StoryWatchEntry
{
    QString id;
    QString title;
    QString mission;
    QString mapId;
    std::optional<StoryNode> encounter;
    StoryPoint position;
    std::vector<StoryPoint> trail;
    double travelledMeters = 0;
    double bankedMeters = 0;
    std::vector<StoryEdge> choices;
    qint64 revision = 0;
    bool canChoose = false;

    friend bool operator==(const StoryWatchEntry &, const StoryWatchEntry &) = default;
};
BOOST_DESCRIBE_STRUCT(StoryWatchEntry, (),
                      (id, title, mission, mapId, encounter, position, trail, travelledMeters, bankedMeters,
                       choices, revision, canChoose))

struct StoryWatchEnvelope
{
    QString accountId;
    Timestamp updatedAt{};
    std::vector<StoryWatchEntry> journeys;

    friend bool operator==(const StoryWatchEnvelope &, const StoryWatchEnvelope &) = default;
};
BOOST_DESCRIBE_STRUCT(StoryWatchEnvelope, (), (accountId, updatedAt, journeys))

// One request of the watch: "choice", "media" or "refresh".
struct StoryWatchAction
{
    QString accountId;
    QString journeyId;
    QString kind;
    std::optional<QString> mediaId;
    std::optional<StoryChoiceRequest> choice;
    QString requestId;

    friend bool operator==(const StoryWatchAction &, const StoryWatchAction &) = default;
};
BOOST_DESCRIBE_STRUCT(StoryWatchAction, (), (accountId, journeyId, kind, mediaId, choice, requestId))

// The limits of the exchange.
namespace watchexchange {
// An envelope above this many encoded bytes is neither sent nor accepted.
inline constexpr qsizetype maxEnvelopeBytes = 48'000;
// A story action of this many bytes or more is ignored.
inline constexpr qsizetype maxActionBytes = 4096;
} // namespace watchexchange

// The JSON of the watch path; decoding throws the codec's DecodingError.
QByteArray encodeWatchJson(const BrevaroWatchSnapshot &snapshot);
QByteArray encodeWatchJson(const StoryWatchEnvelope &envelope);
QByteArray encodeWatchJson(const StoryWatchAction &action);
BrevaroWatchSnapshot decodeWatchSnapshot(QByteArrayView json);
StoryWatchEnvelope decodeStoryEnvelope(QByteArrayView json);
StoryWatchAction decodeStoryAction(QByteArrayView json);

} // namespace brevaro
