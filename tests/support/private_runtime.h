// A private runtime folder for a whole test process: XDG_RUNTIME_DIR points at a fresh folder
// (mode 0700) for as long as the object lives, so the lock files of this process and of the
// programs it starts (the EC lock, the single-instance lock, the bus mutex) are never shared
// with another test process or with a program the user runs beside the tests. Tests that mean to
// share a lock share it with their own children, which inherit the variable.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace testing_support {

class PrivateRuntimeFolder {
 public:
  PrivateRuntimeFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "packwatch-runtime-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    chmod(pattern.c_str(), 0700);
    path_ = pattern;
    setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
  }
  ~PrivateRuntimeFolder() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  PrivateRuntimeFolder(const PrivateRuntimeFolder&) = delete;
  PrivateRuntimeFolder& operator=(const PrivateRuntimeFolder&) = delete;

 private:
  std::filesystem::path path_;
};

}  // namespace testing_support
