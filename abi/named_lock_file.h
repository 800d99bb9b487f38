// The lock files behind the system-wide named mutexes, shared by the program ("os/") and the
// bridge library: both must find the same file for one name, so the naming, the opening and the
// deadline of a timed wait live here once.
//
// One file per name in the per-user runtime directory, locked with flock. The kernel drops the
// lock when the holder exits or dies. Lock files are never deleted: deleting one would let two
// processes lock two different files of the same name.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>

namespace contract {

// "$XDG_RUNTIME_DIR/packwatch-<name>.lock" when that variable names an existing absolute folder
// (one left over from another login may be gone), else "/tmp/packwatch-<uid>-<name>.lock".
inline std::string NamedLockFilePath(std::string_view name) {
  const std::string file(name);
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat folder {};
  if (runtime != nullptr && runtime[0] == '/' && stat(runtime, &folder) == 0 &&
      S_ISDIR(folder.st_mode)) {
    return std::string(runtime) + "/packwatch-" + file + ".lock";
  }
  return "/tmp/packwatch-" + std::to_string(getuid()) + "-" + file + ".lock";
}

// Opens (creating when needed) the lock file of the name, close-on-exec; -1 when the name is
// empty or holds a '/', or the file cannot be opened. In the shared /tmp fallback another user
// could have created the file to hold our lock: anything but a plain file of ours is refused.
inline int OpenNamedLockFile(std::string_view name) {
  if (name.empty() || name.find('/') != std::string_view::npos) return -1;
  const std::string path = NamedLockFilePath(name);
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  struct stat file {};
  if (fstat(fd, &file) != 0 || !S_ISREG(file.st_mode) || file.st_uid != getuid()) {
    close(fd);
    return -1;
  }
  return fd;
}

// The end of a wait of `timeout` from now. The largest timeout ("no limit") would overflow the
// deadline into the past and end the wait at once: it is held at a century.
inline std::chrono::steady_clock::time_point LockDeadline(std::chrono::milliseconds timeout) {
  constexpr std::chrono::milliseconds kLongestWait = std::chrono::hours(24 * 365 * 100);
  return std::chrono::steady_clock::now() +
         std::clamp(timeout, std::chrono::milliseconds(0), kLongestWait);
}

}  // namespace contract
