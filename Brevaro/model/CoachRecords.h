#pragma once

#include "model/Timestamp.h"

#include <QString>
#include <boost/describe.hpp>

#include <map>
#include <optional>
#include <vector>

namespace brevaro {

struct CoachWarningFilter;

// One health alert of a risk report or an analysis.
struct CoachAlert
{
    QString severity;
    QString title;
    QString why;
    QString nextStep;
    QString metric;
    QString observedValue;
    std::optional<Timestamp> observedAt;
    std::optional<Timestamp> acknowledgedAt;
    std::optional<QString> remediationText;

    // observedAt, with the server's placeholder dates (before year 2) taken as no time at all.
    std::optional<Timestamp> observedDate() const;

    // Two alerts that agree in severity, metric and title are the same list item.
    QString identity() const { return severity + u':' + metric + u':' + title; }

    friend bool operator==(const CoachAlert &, const CoachAlert &) = default;
};
BOOST_DESCRIBE_STRUCT(CoachAlert, (),
                      (severity, title, why, nextStep, metric, observedValue, observedAt,
                       acknowledgedAt, remediationText))

// The alerts that are current for the user.
struct CoachRisk
{
    bool urgent = false;
    std::vector<CoachAlert> alerts;
    QString disclaimer;

    // Without the alerts the user has dealt with; `urgent` recomputed from those kept.
    CoachRisk filtered(const CoachWarningFilter &filter) const;

    friend bool operator==(const CoachRisk &, const CoachRisk &) = default;
};
BOOST_DESCRIBE_STRUCT(CoachRisk, (), (urgent, alerts, disclaimer))

struct CoachAnalysis
{
    std::optional<QString> id;
    QString summary;
    QString riskLevel;
    std::vector<CoachAlert> alerts;
    std::vector<QString> priorities;
    std::vector<QString> nutrition;
    std::vector<QString> training;
    std::vector<QString> questions;
    QString disclaimer;
    std::optional<QString> model;
    Timestamp generatedAt{};

    // Without the alerts the user has dealt with; `riskLevel` is recomputed only when an alert
    // was removed, so an untouched analysis keeps the server's level.
    CoachAnalysis applyWarningFilter(const CoachWarningFilter &filter) const;

    friend bool operator==(const CoachAnalysis &, const CoachAnalysis &) = default;
};
BOOST_DESCRIBE_STRUCT(CoachAnalysis, (),
                      (id, summary, riskLevel, alerts, priorities, nutrition, training, questions,
                       disclaimer, model, generatedAt))

// State of one asynchronous analysis: "pending" or "running", then "completed" or "failed".
struct CoachJob
{
    QString id;
    QString status;
    std::optional<QString> error;
    qint64 attempts = 0;
    std::optional<QString> analysisId;
    std::optional<CoachAnalysis> analysis;
    Timestamp createdAt{};
    Timestamp updatedAt{};
    std::optional<Timestamp> startedAt;
    std::optional<Timestamp> completedAt;

    friend bool operator==(const CoachJob &, const CoachJob &) = default;
};
BOOST_DESCRIBE_STRUCT(CoachJob, (),
                      (id, status, error, attempts, analysisId, analysis, createdAt, updatedAt,
                       startedAt, completedAt))

// Sent when the user confirms an alert; an empty note is still written.
struct CoachAlertAcknowledgementRequest
{
    QString metric;
    QString remediationText;
};
BOOST_DESCRIBE_STRUCT(CoachAlertAcknowledgementRequest, (), (metric, remediationText))

struct CoachAlertAcknowledgement
{
    QString metric;
    Timestamp acknowledgedAt{};

    friend bool operator==(const CoachAlertAcknowledgement &,
                           const CoachAlertAcknowledgement &) = default;
};
BOOST_DESCRIBE_STRUCT(CoachAlertAcknowledgement, (), (metric, acknowledgedAt))

// Per lower-cased metric, the latest acknowledgement since the filter was last emptied. It hides a
// confirmed alert at once, before the server's answers carry the acknowledgement. Never travels.
struct CoachWarningFilter
{
    std::map<QString, Timestamp> confirmedThrough;

    // Keeps the later moment per metric, whatever the order in which acknowledgements arrive.
    void record(const CoachAlertAcknowledgement &acknowledgement);

    friend bool operator==(const CoachWarningFilter &, const CoachWarningFilter &) = default;
};
BOOST_DESCRIBE_STRUCT(CoachWarningFilter, (), (confirmedThrough))

} // namespace brevaro
