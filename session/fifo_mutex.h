// A mutex that hands itself on in the order callers asked for it. The EC lock is taken for one
// call at a time by the refresh worker, which asks again at once; with an ordinary mutex the
// worker wins that race again and again, and the user-interface thread waited for the whole
// refresh (about 50 ms a tick) instead of for the one call in progress.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace session {

class FifoMutex {
 public:
  void lock() {
    std::unique_lock<std::mutex> guard(mutex_);
    const std::uint64_t ticket = nextTicket_++;
    turn_.wait(guard, [&] { return serving_ == ticket; });
  }

  void unlock() {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      ++serving_;
    }
    turn_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable turn_;
  std::uint64_t nextTicket_ = 0;
  std::uint64_t serving_ = 0;
};

}  // namespace session
