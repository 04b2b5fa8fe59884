#pragma once

#include <optional>

namespace brevaro {

// Why a sync, or work that leads to one, may not start now: the first reason that holds, in this
// order.
enum class SyncRefusal {
    none,              // it may
    noSession,         // nobody is signed in, or no usable session could be restored
    notMaster,         // another device of the account syncs
    demoSession,       // a demo session never syncs
    accessToRequest,   // Apple Health still has to be asked for access
    accessUnavailable, // Apple Health is not available on this device
    accessRequestOpen, // the permission dialog is open
    actionRunning,     // a user action runs
};

// Who asks. The starts share one rule and differ only in which of its conditions they wait for.
enum class SyncStart {
    entry,         // may runs start on this device at all: the run's entry, the continuation, resume, loops
    run,           // the run's own check, and the history task asking whether runs could finish the history
    automatic,     // nobody in front: change notices, the background refresh, a device that just joined
    foreground,    // the app in front: the run asks for missing access itself
    pendingImport, // the pending full re-import waits for the user's action to end as well
    sleepImport,   // the sleep import asks for its own access
};

// What the access check knows about Apple Health on this device.
struct SyncAccessFacts
{
    bool toRequest = false;
    bool unavailable = false;
    bool requestOpen = false;
};

// The facts the rule looks at. A background check reads the device's facts only after the
// session passed; a fact not read yet refuses nothing.
struct SyncConditions
{
    SyncStart start = SyncStart::run;
    bool signedIn = false;
    bool demoSession = false;
    std::optional<bool> masterDevice;
    std::optional<SyncAccessFacts> access;
    bool actionRunning = false;
};

SyncRefusal syncRefusal(const SyncConditions &conditions);

} // namespace brevaro
