/*
 * Works out the program's folders and manages one private run directory per process.
 * PrivateRunDirectory creates that directory under the temporary-files directory, once and under
 * g_privateMutex, after clearing out abandoned directories of dead runs. It registers an exit hook
 * so that RemovePrivateRunDirectory deletes it. RemovePrivateRunDirectory empties the cached path,
 * so a later call creates a new directory. The other functions only read the environment, the
 * password database or getcwd.
 */
#include "os/folders.h"

#include "os/written_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace os {

namespace {

// Guards g_privateDirectory and g_exitHookInstalled; it is held across creation, so two threads
// asking at once get one directory.
std::mutex g_privateMutex;
std::filesystem::path g_privateDirectory;
// Stays false when atexit fails, so the next creation tries to register again; once true,
// recreating the directory never registers a second hook.
bool g_exitHookInstalled = false;

// atexit takes a plain function with no arguments.
void RemoveAtExit() { RemovePrivateRunDirectory(); }

}  // namespace

std::optional<std::filesystem::path> CurrentDirectory() {
  std::vector<char> buffer(256);
  for (;;) {
    if (getcwd(buffer.data(), buffer.size()) != nullptr) {
      std::filesystem::path path(buffer.data());
      // getcwd may report "(unreachable)/..." for a directory outside our root.
      if (!path.is_absolute()) return std::nullopt;
      return path;
    }
    // The buffer doubles on ERANGE only: 256, 512, … up to 1048576, then one last try at 2097152,
    // after which a further ERANGE gives nullopt. Any other errno ends at once.
    if (errno != ERANGE || buffer.size() > (1u << 20)) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
}

std::filesystem::path TemporaryFilesDirectory() {
  const char* tmp = std::getenv("TMPDIR");
  // A relative or empty TMPDIR is ignored.
  if (tmp != nullptr && tmp[0] == '/') return std::filesystem::path(tmp);
  return std::filesystem::path("/tmp");
}

namespace {

constexpr std::string_view kRunDirectoryPrefix = "packwatch-";

// "packwatch-<pid>-XXXXXX": the pid of the run that made it; 0 for any other name.
pid_t RunDirectoryOwner(std::string_view name) {
  if (!name.starts_with(kRunDirectoryPrefix)) return 0;
  name.remove_prefix(kRunDirectoryPrefix.size());
  const std::size_t dash = name.find('-');
  // For "packwatch-1234-abcdef" the rest is "1234-abcdef": dash is 4 and 6 characters follow, so
  // the pid is 1234. An empty pid part or a suffix of another length gives 0.
  if (dash == 0 || dash == std::string_view::npos || name.size() - dash - 1 != 6) return 0;
  long pid = 0;
  for (const char c : name.substr(0, dash)) {
    // The running value is checked before each digit is added, so a long digit string returns 0
    // instead of overflowing.
    if (c < '0' || c > '9' || pid > 4194304) return 0;
    pid = pid * 10 + (c - '0');
  }
  return static_cast<pid_t>(pid);
}

bool IsCarriedCopyName(std::string_view name) {
  // The name must be 13 characters: 'A', eight uppercase hex digits and ".DLL". Lowercase hex is
  // rejected.
  if (name.size() != 13 || name[0] != 'A' || !name.ends_with(".DLL")) return false;
  return std::all_of(name.begin() + 1, name.begin() + 9,
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

// Signal 0 only tests the pid. EPERM, meaning another user's live process, counts as alive, so
// that folder is kept.
bool ProcessIsGone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

int RemoveAbandonedRunDirectories(const std::filesystem::path& temporaryFiles) {
  DIR* folder = opendir(temporaryFiles.c_str());
  if (folder == nullptr) return 0;
  int removed = 0;
  while (const dirent* entry = readdir(folder)) {
    const pid_t owner = RunDirectoryOwner(entry->d_name);
    if (owner <= 0 || owner == getpid() || !ProcessIsGone(owner)) continue;
    const int dirFd =
        openat(dirfd(folder), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0) continue;
    struct stat info {};
    // The owner is checked on the opened descriptor itself, so it is the object that was opened
    // that gets checked.
    if (fstat(dirFd, &info) != 0 || info.st_uid != getuid()) {
      close(dirFd);
      continue;
    }
    DIR* run = fdopendir(dirFd);  // owns dirFd from here
    if (run == nullptr) {
      close(dirFd);
      continue;
    }
    while (const dirent* file = readdir(run)) {
      struct stat fileInfo {};
      // With AT_SYMLINK_NOFOLLOW a link bearing a copy's name is not a regular file, so it stays
      // and keeps the folder.
      if (IsCarriedCopyName(file->d_name) &&
          fstatat(dirfd(run), file->d_name, &fileInfo, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISREG(fileInfo.st_mode)) {
        unlinkat(dirfd(run), file->d_name, 0);
      }
    }
    closedir(run);
    // Only an empty folder goes: anything we did not write keeps it.
    if (unlinkat(dirfd(folder), entry->d_name, AT_REMOVEDIR) == 0) ++removed;
  }
  closedir(folder);
  return removed;
}

// A failed mkdtemp returns empty and leaves the cache empty, so the next call retries, cleanup
// included.
std::filesystem::path PrivateRunDirectory() {
  std::lock_guard lock(g_privateMutex);
  if (!g_privateDirectory.empty()) return g_privateDirectory;
  // Runs before this run's directory exists; this process's own pid is skipped anyway.
  RemoveAbandonedRunDirectories(TemporaryFilesDirectory());
  std::string pattern = (TemporaryFilesDirectory() /
                         (std::string(kRunDirectoryPrefix) + std::to_string(getpid()) + "-XXXXXX"))
                            .string();
  // mkdtemp creates the directory with mode 0700 under a name nobody can predict.
  if (mkdtemp(pattern.data()) == nullptr) return {};
  g_privateDirectory = pattern;
  if (!g_exitHookInstalled) {
    g_exitHookInstalled = std::atexit(RemoveAtExit) == 0;
  }
  return g_privateDirectory;
}

void RemovePrivateRunDirectory() {
  std::filesystem::path directory;
  {
    std::lock_guard lock(g_privateMutex);
    // The swap empties the cache under the lock, and the deleting happens outside it. A second
    // call, such as the exit hook after an explicit removal, returns at the empty check.
    directory.swap(g_privateDirectory);
  }
  if (directory.empty()) return;
  RemoveWrittenFilesIn(directory);
  // rmdir removes only an empty directory: a file we did not write stays, and so does the folder.
  rmdir(directory.c_str());
}

std::filesystem::path DefaultSaveFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::filesystem::path(home);
  // If 4096 bytes are too small for the entry, getpwuid_r fails and the temporary-files directory
  // is used.
  std::vector<char> buffer(4096);
  passwd entry{};
  passwd* result = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 &&
      result != nullptr && result->pw_dir != nullptr && result->pw_dir[0] == '/') {
    return std::filesystem::path(result->pw_dir);
  }
  return TemporaryFilesDirectory();
}

}  // namespace os
