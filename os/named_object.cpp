/*
 * NamedMutex holds a descriptor of its lock file and an exclusive flock. TryLock records a taken
 * lock in locked_, LockFor polls TryLock every millisecond until the deadline, and Unlock releases
 * it. When the file did not open, every lock call fails.
 */
#include "os/named_object.h"

#include "abi/named_lock_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace os {

NamedMutex::NamedMutex(std::string_view name) : fd_(contract::OpenNamedLockFile(name)) {}

NamedMutex::NamedMutex(const SharedFile& file) {
  const int fd = open(file.path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return;
  struct stat status {};
  // O_NOFOLLOW already refused a link; this check refuses anything but a regular file owned by us
  // or root.
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
      (status.st_uid != getuid() && status.st_uid != 0)) {
    close(fd);
    return;
  }
  fd_ = fd;
}

NamedMutex::~NamedMutex() {
  if (fd_ >= 0) close(fd_);
}

bool NamedMutex::TryLock() {
  if (fd_ < 0) return false;
  if (locked_) return true;
  // EINTR retries; any other failure, such as the lock being held elsewhere, returns false.
  while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) return false;
  }
  locked_ = true;
  return true;
}

bool NamedMutex::LockFor(std::chrono::milliseconds timeout) {
  const auto deadline = contract::LockDeadline(timeout);
  for (;;) {
    if (TryLock()) return true;
    if (fd_ < 0 || std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void NamedMutex::Unlock() {
  if (fd_ >= 0 && locked_) flock(fd_, LOCK_UN);
  locked_ = false;
}

}  // namespace os
