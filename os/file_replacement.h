// Writing a whole file so that readers and failures never see half of it: the bytes go to a new
// file beside the target, are flushed to the disk, and the new file is renamed into place. A
// failed write leaves whatever was at the target untouched and no temporary file behind.
#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

namespace os {

enum class ExistingFile {
  kReplace,  // an existing file at the target is replaced
  kKeep,     // an existing entry at the target makes the write fail with file_exists
};

// An empty error code on success, otherwise the system's error of the step that failed. The
// new file gets mode 0666 less the umask, like any file the program creates.
std::error_code WriteWholeFile(const std::filesystem::path& target, std::string_view bytes,
                               ExistingFile existing = ExistingFile::kReplace);

}  // namespace os
