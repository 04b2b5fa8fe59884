/*
 * Turns the sync rule into bit masks: each start has a mask of the refusal reasons it waits for.
 * syncRefusal checks the reasons in a fixed priority order and returns the first that holds and is
 * in the start's mask, or none. A fact not read yet, an empty optional, holds for no reason.
 */
#include "healthkit/SyncRule.h"

#include <utility>

namespace brevaro {

namespace {

constexpr unsigned bit(SyncRefusal reason)
{
    // One bit per reason by enum value, so a mask holds as many reasons as unsigned has bits.
    return 1u << static_cast<unsigned>(reason);
}

constexpr unsigned entryConditions = bit(SyncRefusal::noSession) | bit(SyncRefusal::notMaster) | bit(SyncRefusal::demoSession);

// Which conditions each start waits for.
constexpr unsigned conditionsOf(SyncStart start)
{
    switch (start) {
    case SyncStart::entry:
        return entryConditions;
    case SyncStart::run:
        return entryConditions | bit(SyncRefusal::accessToRequest) | bit(SyncRefusal::accessUnavailable);
    case SyncStart::automatic:
        return conditionsOf(SyncStart::run) | bit(SyncRefusal::accessRequestOpen);
    case SyncStart::foreground:
        return entryConditions | bit(SyncRefusal::accessUnavailable) | bit(SyncRefusal::accessRequestOpen);
    case SyncStart::pendingImport:
        return conditionsOf(SyncStart::run) | bit(SyncRefusal::actionRunning);
    case SyncStart::sleepImport:
        return entryConditions | bit(SyncRefusal::accessUnavailable);
    }
    return entryConditions;
}

} // namespace

SyncRefusal syncRefusal(const SyncConditions &c)
{
    // The array order is the priority: a signed-out demo session reports noSession, not
    // demoSession.
    const std::pair<SyncRefusal, bool> ordered[] = {
        {SyncRefusal::noSession, !c.signedIn},
        {SyncRefusal::notMaster, c.masterDevice && !*c.masterDevice},
        {SyncRefusal::demoSession, c.demoSession},
        {SyncRefusal::accessToRequest, c.access && c.access->toRequest},
        {SyncRefusal::accessUnavailable, c.access && c.access->unavailable},
        {SyncRefusal::accessRequestOpen, c.access && c.access->requestOpen},
        {SyncRefusal::actionRunning, c.actionRunning},
    };
    const unsigned applied = conditionsOf(c.start);
    for (const auto &[reason, holds] : ordered)
        if (holds && (applied & bit(reason)))
            return reason;
    return SyncRefusal::none;
}

} // namespace brevaro
