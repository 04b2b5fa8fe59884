#pragma once

#include "api/IOSBridgeProvisioningError.h"

#include "async/Clock.h"
#include "async/SingleFlight.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <stop_token>

namespace brevaro {

// Lets one provisioning of the personal bridge token run at a time: callers arriving meanwhile
// share its outcome, and a failure is rethrown to every caller for 60 seconds without asking the
// server again. The store owns one for its whole life. Main thread only.
class IOSBridgeProvisioner
{
public:
    using Operation = std::function<QCoro::Task<void>(std::stop_token)>;

    static constexpr std::chrono::seconds failureMemory{60};

    // `clock` must outlive the provisioner.
    explicit IOSBridgeProvisioner(Clock &clock = systemClock());

    // Runs `operation` unless a run is going on (then awaits that run; `operation` is dropped) or a
    // failure younger than 60 seconds is remembered (then throws it at once).
    QCoro::Task<void> provision(Operation operation);

    // Forgets everything and stops the running run; its late outcome is not remembered.
    void reset();
    // The manual retry: forgets the remembered failure so the next call runs at once.
    void forgetFailure();

    std::exception_ptr failure() const { return m_state->failure; }
    bool isRunning() const { return m_flight.isRunning(); }

private:
    struct State
    {
        Clock *clock = nullptr;
        // Identity of the current run; a run writes its outcome only while it still holds.
        quint64 generation = 0;
        std::exception_ptr failure;
        Clock::TimePoint retryAfter = Clock::TimePoint::min();
    };

    static QCoro::Task<void> runOnce(std::shared_ptr<State> state, Operation operation, std::stop_token stop);

    std::shared_ptr<State> m_state;
    SingleFlight<void> m_flight;
};

} // namespace brevaro
