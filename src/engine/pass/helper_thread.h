#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace quillon {

// A second thread that takes one task at a time, so that the pass can work on
// two halves of a run of lines at once. Start() hands it a task; Wait()
// returns when the task is done and passes on what it threw.
class HelperThread {
 public:
  HelperThread();
  ~HelperThread();
  HelperThread(const HelperThread&) = delete;
  HelperThread& operator=(const HelperThread&) = delete;

  void Start(std::function<void()> task);
  void Wait();

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> task_;
  std::exception_ptr error_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

// Below this many lines a run is worked on one thread: handing half of it
// over costs more than it saves.
inline constexpr size_t kLinesWorthSplitting = 256;

// Runs `first` on this thread and `second` on the helper at the same time and
// returns when both are done; what either threw is passed on, first's first.
template <typename First, typename Second>
void RunBothHalves(HelperThread& helper, First&& first, Second&& second) {
  helper.Start(std::forward<Second>(second));
  try {
    first();
  } catch (...) {
    helper.Wait();
    throw;
  }
  helper.Wait();
}

}  // namespace quillon
