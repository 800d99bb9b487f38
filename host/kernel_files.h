// Small files of the kernel's attribute tree, read whole with one read, and the folder that
// stands in for /sys.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace host {

// PACKWATCH_SYSFS when set and not empty, else "/sys".
std::string SysfsRoot();

// The largest attribute file we accept; the kernel's are below one page.
inline constexpr std::size_t kMaxAttributeBytes = 16384;

struct FileText {
  bool ok = false;
  int error = 0;     // errno when !ok (EFBIG: larger than kMaxAttributeBytes)
  std::string text;  // the content, trailing line break removed
};

// Reads `path` with one open and as few reads as the size needs.
FileText ReadAttribute(const std::string& path);

// "<path>: <what went wrong>" for a failed read.
std::string DescribeFailure(const std::string& path, int error);

// The names in `folder` (no "." and ".."), sorted; empty when it cannot be listed.
std::vector<std::string> ListFolder(const std::string& folder);

}  // namespace host
