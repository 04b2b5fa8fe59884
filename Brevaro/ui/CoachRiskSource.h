#pragma once

#include "model/CoachRecords.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <optional>
#include <stop_token>

namespace brevaro {

// The coach as screens outside it see it (the overview's banner, the watch's snapshot): its current
// warnings, and a resume of an analysis that still runs. The coach feature is the one that has
// them; the app object hands it to those screens.
class CoachRiskSource : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual const std::optional<CoachRisk> &coachRisk() const = 0;
    // Reloads the coach and follows the job again while it is active; never fails.
    virtual QCoro::Task<void> resumeCoachJobIfNeeded(std::stop_token stop = {}) = 0;

Q_SIGNALS:
    void coachRiskChanged();
};

} // namespace brevaro
