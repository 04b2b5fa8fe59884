#pragma once

namespace brevaro {

// A desktop session ends its programs with SIGTERM at logout, a closed terminal sends SIGHUP and
// Ctrl+C SIGINT. Each becomes a normal quit of the event loop (status 0), so that settings are
// written and temporary files removed as at any other end. A second signal while quitting ends the
// program at once. Call once, right after the application object is made.
void quitOnSignals();

} // namespace brevaro
