/*
 * Shared machinery for run-time libraries: paths in the current, res and private run directories,
 * writing a carried resource to a file, random copy names, and loading a library together with its
 * table binding. LoadInPlaceOrCarried tries the file in place, then writes the carried resource
 * under the random name and tries that. The binding it fills records the path, the module, the
 * table's clear function and whether the file is to be deleted, which UnloadLibrary acts on.
 * Resources come only through the finder set with SetResourceFinder; without one every write
 * fails.
 */
#include "hw/library_binding.h"

#include "abi/carried_libraries.h"
#include "os/folders.h"
#include "os/written_files.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdio>

namespace hw {

namespace {

std::atomic<ResourceFinder> g_resourceFinder{nullptr};

bool EntryExists(const std::filesystem::path& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

}  // namespace

// Returns the previous finder, so a caller can put it back.
ResourceFinder SetResourceFinder(ResourceFinder finder) {
  return g_resourceFinder.exchange(finder);
}

bool WriteResourceToFile(const std::filesystem::path& path, int resourceId, std::string_view type) {
  const ResourceFinder finder = g_resourceFinder.load();
  if (finder == nullptr) return false;
  const std::span<const std::uint8_t> bytes = finder(resourceId, type);
  // An empty path or an empty resource writes nothing.
  if (path.empty() || bytes.empty()) return false;
  if (EntryExists(path)) {
    // Only a file this run wrote may be replaced; never delete or write through anything else.
    if (!os::IsWrittenFile(path) || !os::RemoveWrittenFile(path)) return false;
  }
  // Only a newly written file counts as success.
  return os::WriteNewFile(path, bytes) == os::WriteResult::kWritten;
}

std::filesystem::path ResFolderPath(std::string_view fileName) {
  const auto current = os::CurrentDirectory();
  // Without a current directory the path is empty, which WriteResourceToFile refuses.
  if (!current) return {};
  const std::filesystem::path folder = *current / "res";
  return fileName.empty() ? folder : folder / fileName;
}

std::filesystem::path TempFolderPath(std::string_view fileName) {
  const std::filesystem::path folder = os::PrivateRunDirectory();
  if (folder.empty() || fileName.empty()) return folder;
  return folder / fileName;
}

std::filesystem::path CurrentFolderPath(std::string_view fileName) {
  const auto current = os::CurrentDirectory();
  if (!current) return {};
  return fileName.empty() ? *current : *current / fileName;
}

std::string CarriedCopyName(int randomValue) {
  char name[32];
  // The value is printed as unsigned hex: 0x1A2B gives "A00001A2B.DLL", and -1 gives
  // "AFFFFFFFF.DLL".
  std::snprintf(name, sizeof name, "A%08X.DLL", static_cast<unsigned>(randomValue));
  return name;
}

// One generator seeded from `clock` gives the three names in the fixed order bridge, EC, ACPI.
CarriedCopyNames DrawCarriedCopyNames(os::SecondsClock clock) {
  os::RandomGenerator generator = os::RandomGenerator::SeededFromClock(clock);
  CarriedCopyNames names;
  names.bridge = CarriedCopyName(generator.Next());
  names.ecLibrary = CarriedCopyName(generator.Next());
  names.acpiLibrary = CarriedCopyName(generator.Next());
  return names;
}

os::LibraryHandle LoadAndBind(const std::filesystem::path& path, TableBinder bind) {
  os::LibraryHandle module = os::LoadLibraryAt(path);
  if (module == nullptr) return nullptr;
  // The module is the lookup's context; a failed bind frees it, so a null result leaves nothing
  // loaded.
  if (!bind(os::LookupExport, module)) {
    os::FreeLibrary(module);
    return nullptr;
  }
  return module;
}

bool LoadInPlaceOrCarried(LibraryBinding& binding, const CarriedLibrary& library,
                          std::string_view randomFileName) {
  binding.path = library.inPlace;
  if (os::LibraryHandle module = LoadAndBind(binding.path, library.bind)) {
    binding.module = module;
    binding.unbind = library.unbind;
    // A file found in place is never deleted at unload.
    binding.keepFile = 1;
    return true;
  }
  binding.path = TempFolderPath(randomFileName);
  // Set before the write, so the private-directory path is marked as this run's to delete.
  binding.keepFile = 0;
  if (!WriteResourceToFile(binding.path, library.resourceId, contract::kLibraryResourceType))
    return false;
  if (os::LibraryHandle module = LoadAndBind(binding.path, library.bind)) {
    binding.module = module;
    binding.unbind = library.unbind;
    return true;
  }
  // A copy that does not load is of no further use.
  os::RemoveWrittenFile(binding.path);
  return false;
}

bool LoadEcLibrary(LibraryBinding& binding, std::string_view randomFileName) {
  const CarriedLibrary library{.inPlace = ResFolderPath("Brantel.dll"),
                               .resourceId = contract::kEcLibraryResource,
                               .bind = BindEcLibrary,
                               .unbind = ClearEcLibrary};
  if (!LoadInPlaceOrCarried(binding, library, randomFileName)) return false;
  // Registered only after a full bind, when the SetBufResizeCallback entry is certain to be
  // filled.
  EcLibrary().SetBufResizeCallback(EcBufferResize);
  return true;
}

void UnloadLibrary(LibraryBinding& binding) {
  if (binding.module != nullptr) {
    // The table is emptied before the module is freed, so it never holds addresses into an
    // unloaded library.
    if (binding.unbind != nullptr) binding.unbind();
    os::FreeLibrary(binding.module);
    binding.module = nullptr;
  }
  // Cleared even without a module, so a stale clear function is never called later.
  binding.unbind = nullptr;
  // RemoveWrittenFile deletes nothing but a file this run wrote and still finds in place.
  if (binding.keepFile == 0 && !binding.path.empty()) os::RemoveWrittenFile(binding.path);
}

}  // namespace hw
