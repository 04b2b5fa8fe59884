#include "api/IOSBridgeProvisioner.h"

namespace brevaro {

IOSBridgeProvisioner::IOSBridgeProvisioner(Clock &clock) : m_state(std::make_shared<State>())
{
    m_state->clock = &clock;
}

QCoro::Task<void> IOSBridgeProvisioner::provision(Operation operation)
{
    if (!m_flight.isRunning() && m_state->failure && m_state->clock->now() < m_state->retryAfter)
        std::rethrow_exception(m_state->failure);
    // SingleFlight starts the run only when none is going on; otherwise this call joins it.
    SingleFlight<void>::Operation run = [state = m_state, operation = std::move(operation)](std::stop_token stop) {
        return runOnce(state, operation, std::move(stop));
    };
    QCoro::Task<void> flight = m_flight.run(std::move(run));
    co_await flight;
}

QCoro::Task<void> IOSBridgeProvisioner::runOnce(std::shared_ptr<State> state, Operation operation, std::stop_token stop)
{
    const quint64 generation = ++state->generation;
    std::exception_ptr error;
    try {
        co_await operation(stop);
    } catch (...) {
        error = std::current_exception();
    }
    if (state->generation == generation) {
        state->failure = error;
        if (error)
            state->retryAfter = state->clock->now() + failureMemory;
    }
    if (error)
        std::rethrow_exception(error);
}

void IOSBridgeProvisioner::reset()
{
    ++m_state->generation;
    m_flight.reset();
    forgetFailure();
}

void IOSBridgeProvisioner::forgetFailure()
{
    m_state->failure = nullptr;
    m_state->retryAfter = Clock::TimePoint::min();
}

} // namespace brevaro
