#include "os/file_replacement.h"

#include "os/system_error.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace os {
namespace {

mode_t CreationMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

std::error_code WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return LastSystemError();
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

// A target that is no regular file (a device, a pipe) is written in place: renaming over it
// would replace the device node itself.
std::error_code WriteInPlace(const std::filesystem::path& target, std::string_view bytes) {
  errno = 0;
  const int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return LastSystemError();
  std::error_code error = WriteAll(fd, bytes);
  if (close(fd) != 0 && !error) error = LastSystemError();
  return error;
}

}  // namespace

std::error_code WriteWholeFile(const std::filesystem::path& requested, std::string_view bytes,
                               ExistingFile existing) {
  if (requested.filename().empty()) return std::make_error_code(std::errc::is_a_directory);
  // A link is followed: the file it names is replaced, the link stays.
  std::filesystem::path target = requested;
  std::error_code ignored;
  if (std::filesystem::is_symlink(requested, ignored)) {
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(requested, ignored);
    if (!ignored && !resolved.empty()) target = resolved;
  }
  struct stat info {};
  if (lstat(target.c_str(), &info) == 0) {
    if (existing == ExistingFile::kKeep) return std::make_error_code(std::errc::file_exists);
    if (S_ISDIR(info.st_mode)) return std::make_error_code(std::errc::is_a_directory);
    if (!S_ISREG(info.st_mode)) return WriteInPlace(target, bytes);
  }
  const std::filesystem::path folder =
      target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  std::string temporary = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  errno = 0;
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return LastSystemError();

  std::error_code error = WriteAll(fd, bytes);
  if (!error && fchmod(fd, CreationMode()) != 0) error = LastSystemError();
  if (!error && fsync(fd) != 0) error = LastSystemError();
  if (close(fd) != 0 && !error) error = LastSystemError();
  if (!error) {
    if (existing == ExistingFile::kKeep) {
      // link() never replaces: an entry that appeared meanwhile makes it fail with EEXIST.
      if (link(temporary.c_str(), target.c_str()) != 0) error = LastSystemError();
    } else if (rename(temporary.c_str(), target.c_str()) != 0) {
      error = LastSystemError();
    }
  }
  // After rename the temporary name is gone already; after link or a failure it goes now.
  unlink(temporary.c_str());
  return error;
}

}  // namespace os
