// The folders the program works with: the current directory, the temporary-files directory,
// this run's private directory under it, and the default save folder.
#pragma once

#include <filesystem>
#include <optional>

namespace os {

// Absolute; nullopt when the current directory cannot be read (removed, no permission).
std::optional<std::filesystem::path> CurrentDirectory();

// TMPDIR when it names an absolute path, otherwise /tmp.
std::filesystem::path TemporaryFilesDirectory();

// A directory of this run only (mode 0700, "packwatch-<pid>-" and an unpredictable part) under
// the temporary-files directory, created on first use; empty when it cannot be created. Creating
// it first removes what killed runs of this user left behind (RemoveAbandonedRunDirectories).
// Copies of libraries are written here so that nothing another user planted in the shared
// temporary-files directory can be picked up or written through.
std::filesystem::path PrivateRunDirectory();

// Deletes the files this run wrote into the private directory (see written_files.h), then the
// directory itself when nothing else is left in it. Runs at exit by itself; a later
// PrivateRunDirectory() makes a new one.
void RemovePrivateRunDirectory();

// Removes the private directories of this user's earlier runs whose process is gone: only
// folders of our own naming, owned by this user and not links, and in them only the library
// copies of our naming ("A%08X.DLL", regular files); a folder holding anything else stays.
// Returns how many folders were removed.
int RemoveAbandonedRunDirectories(const std::filesystem::path& temporaryFiles);

// Where "C:\..." default file names are saved: the user's home directory.
std::filesystem::path DefaultSaveFolder();

}  // namespace os
