#pragma once

namespace paramconfig {

// Ctrl+C and SIGTERM on the command line: taken as a request to stop at the next safe point, never as an
// end in the middle of a write.

// Installs the handler for SIGINT and SIGTERM. From then on a stop signal
// only sets a flag and makes StopSignalFd() readable; a write in progress
// finishes. Called once, first thing.
void CatchStopSignals();
// Whether a stop signal has come.
bool StopRequested();
// A descriptor that becomes readable when a stop signal comes (for a
// QSocketNotifier); -1 before CatchStopSignals.
int StopSignalFd();

} // namespace paramconfig
