/*
 * Wraps POSIX calls for the kernel's attribute tree. SysfsRoot picks the root folder, and
 * ReadAttribute reads a small file whole, keeping errno on failure. DescribeFailure turns that
 * errno into one line, and ListFolder gives a folder's entries in sorted order.
 */
#include "host/kernel_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace host {

std::string SysfsRoot() {
  const char* root = std::getenv("PACKWATCH_SYSFS");
  return root != nullptr && root[0] != '\0' ? std::string(root) : std::string("/sys");
}

FileText ReadAttribute(const std::string& path) {
  FileText result;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    result.error = errno;
    return result;
  }
  char buffer[4096];
  for (;;) {
    // Loops until end of file because one read may return fewer bytes than the file holds; EINTR
    // is retried.
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      result.error = errno;
      close(fd);
      return result;
    }
    if (n == 0) break;
    // The size is checked before appending, so the text never exceeds kMaxAttributeBytes. For
    // example, 16000 bytes read plus a 4096-byte chunk gives 20096, which fails with EFBIG and no
    // partial text.
    if (result.text.size() + static_cast<std::size_t>(n) > kMaxAttributeBytes) {
      result.error = EFBIG;
      result.text.clear();
      close(fd);
      return result;
    }
    result.text.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  // Strips every trailing CR and LF, so "Battery\n" compares equal to "Battery".
  while (!result.text.empty() && (result.text.back() == '\n' || result.text.back() == '\r')) {
    result.text.pop_back();
  }
  result.ok = true;
  return result;
}

std::string DescribeFailure(const std::string& path, int error) {
  // EFBIG is the code ReadAttribute uses for oversized files, so it gets its own wording instead
  // of the generic message.
  if (error == EFBIG) return path + ": larger than an attribute file can be";
  return path + ": " + std::error_code(error, std::generic_category()).message();
}

std::vector<std::string> ListFolder(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  // readdir order is unspecified; sorting gives callers a fixed order, which decides which
  // batteries become bays.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace host
