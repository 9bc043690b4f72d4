// Requests to stop that reach the process as signals: SIGINT (Ctrl+C in a terminal) and SIGTERM
// (the system shutting down, `kill`). Their handler does nothing but write the signal's number to
// a pipe, so the program sees a request as input on a file descriptor, in its event loop or its
// poll, and stops the way it always stops (saving what it must) from there.
#pragma once

namespace velmora::sync {

// Installs the handlers of SIGINT and SIGTERM (once per process; later calls change nothing) and
// returns the reading end of the pipe, non-blocking and closed on exec. -1 when no pipe could be
// made; the signals then keep their default action.
int InstallStopSignals();

// Takes one request from the pipe: its signal number, or 0 when none is waiting.
int TakeStopSignal();

}  // namespace velmora::sync
