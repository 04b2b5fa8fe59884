#pragma once

#include "watchlink/WatchRecords.h"

#include <QString>

namespace brevaro {

class WatchStore;

// What the phone of the demo account sends at `now`: a full status snapshot and two journeys.
BrevaroWatchSnapshot demoWatchSnapshot(Timestamp now);
StoryWatchEnvelope demoStoryEnvelope(Timestamp now);

// Hands the demo context to the store as if the phone had sent it, and delivers the first
// journey's map and narration through media intake (files made in `scratchFolder`).
void applyWatchDemo(WatchStore &store, Timestamp now, const QString &scratchFolder);

} // namespace brevaro
