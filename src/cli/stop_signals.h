#pragma once

namespace quillon::cli {

// SIGINT and SIGTERM ask the running pass to stop at its next feedback point;
// a second one ends the program at once, with the exit status of a shell
// (128 + the signal).
void InstallStopSignals();

// The signal that asked for a stop, or 0.
int StopSignal();

}  // namespace quillon::cli
