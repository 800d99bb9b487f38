/*
 * Acquire first wins this process's turn through a condition variable, then polls a non-blocking
 * exclusive flock on the lock file. Both stages share one deadline, so the timeout bounds the
 * whole wait. If the lock file cannot be opened or the flock fails, the turn is handed back before
 * false is returned. Release unlocks the file and then passes the turn on.
 */
#include "bridge/named_bus_mutex.h"

#include "abi/named_lock_file.h"

#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace bridge {

NamedBusMutex::NamedBusMutex(std::string name) : name_(std::move(name)) { EnsureOpen(); }

NamedBusMutex::~NamedBusMutex() {
  if (fd_ >= 0) close(fd_);
}

bool NamedBusMutex::EnsureOpen() {
  const pid_t self = getpid();
  // opener_ equal to the current pid means this process opened the descriptor itself rather than
  // inheriting it across a fork.
  if (fd_ >= 0 && opener_ == self) return true;
  if (fd_ >= 0) {
    close(fd_);  // the inherited description; the parent's lock is untouched
    fd_ = -1;
  }
  fd_ = contract::OpenNamedLockFile(name_);
  if (fd_ < 0) return false;
  opener_ = self;
  return true;
}

bool NamedBusMutex::Acquire(std::chrono::milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = contract::LockDeadline(timeout);
  {
    std::unique_lock<std::mutex> lock(turn_);
    // Times out at the deadline while another thread of this process still holds the turn.
    if (!turnFree_.wait_until(lock, deadline, [this] { return !busy_; })) return false;
    busy_ = true;
  }
  if (EnsureOpen()) {
    // flock has no timed form: poll without blocking, backing off up to 2 ms between tries.
    auto pause = std::chrono::microseconds(20);
    for (;;) {
      if (flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
      // Any error other than contention or interruption ends the wait at once.
      if (errno != EWOULDBLOCK && errno != EINTR) break;
      const Clock::time_point now = Clock::now();
      if (now >= deadline) break;
      std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
      // The pauses run 20, 40, 80 and so on up to 1280 µs, then 2000 µs each, and every pause is
      // also capped at the time left.
      pause = std::min(pause * 2, std::chrono::microseconds(2000));
    }
  }
  EndTurn();
  return false;
}

void NamedBusMutex::Release() {
  // With no open lock file, Release only ends the turn.
  if (fd_ >= 0) flock(fd_, LOCK_UN);
  EndTurn();
}

void NamedBusMutex::EndTurn() {
  {
    std::lock_guard<std::mutex> lock(turn_);
    busy_ = false;
  }
  turnFree_.notify_one();
}

}  // namespace bridge
