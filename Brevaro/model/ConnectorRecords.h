#pragma once

#include "model/Timestamp.h"

#include <QString>
#include <boost/describe.hpp>

#include <optional>

namespace brevaro {

// One outside data service and the state of its connection for the user.
struct ConnectorStatus
{
    QString name;
    QString state;
    QString detail;
    std::optional<QString> resyncId;
    std::optional<Timestamp> lastSyncAt;
    std::optional<QString> actionUrl;
    std::optional<qint64> objectCount;
    std::optional<qint64> measurementCount;
    std::optional<qint64> workoutCount;
    std::optional<qint64> nutritionCount;
    std::optional<QString> syncCheck;
    std::optional<QString> syncCheckDetail;
    std::optional<bool> historyComplete;
    std::optional<qint64> checkedObjectCount;

    // The state the interface shows: a resync the server is still running as its first
    // synchronisation reads as "initial_sync".
    QString displayState() const;

    friend bool operator==(const ConnectorStatus &, const ConnectorStatus &) = default;
};
BOOST_DESCRIBE_STRUCT(ConnectorStatus, (),
                      (name, state, detail, resyncId, lastSyncAt, actionUrl, objectCount,
                       measurementCount, workoutCount, nutritionCount, syncCheck, syncCheckDetail,
                       historyComplete, checkedObjectCount))

// One consent the server asks of the user.
struct ConsentStatus
{
    QString kind;
    QString title;
    QString detail;
    std::optional<QString> decision;
    std::optional<Timestamp> decidedAt;
    bool required = false;

    // Not decided yet: no decision, or an empty one.
    bool isOpen() const { return !decision || decision->isEmpty(); }

    friend bool operator==(const ConsentStatus &, const ConsentStatus &) = default;
};
BOOST_DESCRIBE_STRUCT(ConsentStatus, (), (kind, title, detail, decision, decidedAt, required))

// The user's decision on one consent; only the two texts below are ever sent.
struct ConsentDecision
{
    QString decision;

    static ConsentDecision accepted() { return {QStringLiteral("accepted")}; }
    static ConsentDecision declined() { return {QStringLiteral("declined")}; }

    friend bool operator==(const ConsentDecision &, const ConsentDecision &) = default;
};
BOOST_DESCRIBE_STRUCT(ConsentDecision, (), (decision))

} // namespace brevaro
