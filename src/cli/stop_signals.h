#pragma once

namespace quillon::cli {

// The exit status of a program ended at once by a second signal.
inline constexpr int kStoppedAtOnceStatus = 4;

// SIGINT, SIGTERM and SIGHUP ask the running pass to stop: it ends as if the
// source ended after the lines read so far, and the program exits with the
// status of a shell, 128 + the signal. A SIGHUP that was ignored when the
// program started (nohup) stays ignored.
//
// A second signal ends the program at once: no block is left half written
// (the one being written is finished, the others are dropped), and
// "Stopped at once: N lines read were not written" goes to standard error,
// with the exit status kStoppedAtOnceStatus; a third does not even wait for
// the block being written (a pipe's reader may keep it waiting). When a stop
// still has blocks to write a second after the signal, "Stopping: writing
// N MB ..." says so.
void InstallStopSignals();

// The signal that asked for a stop, or 0.
int StopSignal();

// Once a second signal has come, the program's end belongs to the thread that
// reports it: whoever calls this then waits for that end instead of going on
// to print or exit on its own.
void YieldToStopAtOnce();

// A descriptor that becomes readable once a stop is asked for and stays so,
// for waits that poll(); -1 before InstallStopSignals.
int StopSignalDescriptor();

}  // namespace quillon::cli
