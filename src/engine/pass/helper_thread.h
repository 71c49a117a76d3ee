#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace quillon {

// A second thread that takes one task at a time, so that the pass can work on
// a run of lines on two threads at once. Start() hands it a task; Finish()
// returns when the task is done and passes on what it threw.
class HelperThread {
 public:
  HelperThread();
  ~HelperThread();
  HelperThread(const HelperThread&) = delete;
  HelperThread& operator=(const HelperThread&) = delete;

  void Start(std::function<void()> task);
  // Waits for the task, or drops it if the helper has not begun it yet: a
  // task whose work the calling thread may already have done alone.
  void Finish();

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> task_;
  std::exception_ptr error_;
  bool busy_ = false;   // a task was started and is not finished or dropped
  bool begun_ = false;  // the helper has taken it
  bool stopping_ = false;
  std::thread thread_;
};

// Below this many lines a run is worked on one thread: handing part of it
// over costs more than it saves.
inline constexpr size_t kLinesWorthSplitting = 256;

// A run worth splitting is cut into this many chunks at most, taken in turn by
// two threads: small enough that neither waits long for the other's last
// chunk. The chunks of a 1 MiB run hold about 64 KiB, the least run a
// substring scanner judges its engine by. 8, 16 and 32 measured alike, within
// the noise of a shared machine, on 256 MiB of sample lines (black and white
// with 5,000 host names, many).
inline constexpr size_t kMostChunks = 16;

// The chunks a run of `lines` lines (kLinesWorthSplitting or more) is cut
// into, of about kLinesWorthSplitting lines at least, and the first line of
// chunk i (of chunk `count`: the end of the run).
inline size_t ChunkCount(size_t lines) {
  return std::clamp<size_t>(lines / kLinesWorthSplitting, 2, kMostChunks);
}
inline size_t ChunkStart(size_t i, size_t count, size_t lines) {
  return i * lines / count;
}

// Works the chunks 0 .. count - 1 of a job on this thread and the helper,
// each taking the next chunk not yet taken, so that neither waits long for
// the other whichever of them loses its core for a while. Returns when every
// chunk taken is done; what work(chunk) threw is passed on, this thread's
// first, and makes both stop taking chunks.
template <typename Work>
void ShareChunks(HelperThread& helper, size_t count, Work&& work) {
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  auto take = [&next, &failed, &work, count] {
    try {
      for (size_t chunk = next.fetch_add(1, std::memory_order_relaxed);
           chunk < count && !failed.load(std::memory_order_relaxed);
           chunk = next.fetch_add(1, std::memory_order_relaxed)) {
        work(chunk);
      }
    } catch (...) {
      failed.store(true, std::memory_order_relaxed);
      throw;
    }
  };
  helper.Start(take);
  try {
    take();
  } catch (...) {
    try {
      helper.Finish();
    } catch (...) {  // this thread's error is the one passed on
    }
    throw;
  }
  helper.Finish();
}

}  // namespace quillon
