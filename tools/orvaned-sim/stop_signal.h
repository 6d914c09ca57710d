// Waiting for the request to stop the simulator: Ctrl-C or a termination
// signal (POSIX), a console control event (Windows).
#pragma once

namespace orvane::sim {

// Call once on the main thread before any other thread starts (POSIX blocks
// the signals so only WaitForStopSignal receives them).
void PrepareStopSignal();
// Blocks until the user or the system asks the process to stop.
void WaitForStopSignal();

}  // namespace orvane::sim
