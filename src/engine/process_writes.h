#pragma once

#include <cstdint>

namespace quillon {

// What a program does with the writes of its passes at its own edges: when it
// starts, when it must end at once, and while a stop waits for slow targets.

// A write beyond the file-size limit (SIGXFSZ) or into a pipe whose reader has
// gone (SIGPIPE) would end the process in the middle of a block. With both
// ignored the write fails with EFBIG or EPIPE instead, and the block is taken
// back and reported like any other failed write. Called once at program start.
void IgnoreWriteSignals();

// Waits for every block writer of the process to write what it was given:
// before the process ends at once (the exit command during a pass), so that
// no block is left half written.
void FinishAllWrites();

// For a process that is about to end at once without its buffers: every
// writer drops the blocks it has not begun, finishes the one it is writing
// and takes no more. Returns how many lines were not written.
int64_t AbandonAllWrites();

// The bytes that every writer of the process still has to write.
uint64_t BytesLeftToWriteAll();

}  // namespace quillon
