// System-wide named mutexes: one lock file per name (abi/named_lock_file.h), locked with flock.
// The kernel drops the lock when the holder exits or dies, so a crashed process never keeps the
// name taken.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace os {

class NamedMutex {
 public:
  // Opens (creating when needed) the lock file of the name; IsOpen() tells whether that worked.
  explicit NamedMutex(std::string_view name);
  // A lock file at `path` shared by every user of the machine (created readable by all): a
  // plain file owned by us or by root, never a link.
  struct SharedFile {
    std::string path;
  };
  explicit NamedMutex(const SharedFile& file);
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  // Takes the mutex when nobody holds it. Two NamedMutex objects of one name exclude each other
  // also inside one process.
  bool TryLock();
  // Waits at most `timeout`; false when it could not be taken in time.
  bool LockFor(std::chrono::milliseconds timeout);
  void Unlock();
  bool IsLocked() const { return locked_; }

 private:
  int fd_ = -1;
  bool locked_ = false;
};

}  // namespace os
