/*
 * Runs one task at a time on a second thread; busy_ and begun_, guarded by the mutex, decide
 * whether Finish drops the task or waits for it.
 */
#include "engine/pass/helper_thread.h"

#include <utility>

namespace quillon {

// thread_ is declared last, so Run finds the other members already constructed.
HelperThread::HelperThread() : thread_([this] { Run(); }) {}

HelperThread::~HelperThread() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void HelperThread::Start(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    task_ = std::move(task);
    error_ = nullptr;
    busy_ = true;
    begun_ = false;
  }
  changed_.notify_all();
}

void HelperThread::Finish() {
  std::unique_lock lock(mutex_);
  if (busy_ && !begun_) {
    task_ = nullptr;
    busy_ = false;
    return;
  }
  changed_.wait(lock, [this] { return !busy_; });
  // The exchange clears error_, so a second Finish does not throw it again.
  if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

void HelperThread::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || busy_; });
    // Stopping with a task still pending runs that task first.
    if (!busy_) return;
    std::function<void()> task = std::exchange(task_, nullptr);
    begun_ = true;
    lock.unlock();
    std::exception_ptr error;
    try {
      task();
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    error_ = error;
    busy_ = false;
    changed_.notify_all();
  }
}

}  // namespace quillon
