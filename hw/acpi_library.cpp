/*
 * Loads the ACPI method library and keeps one process-wide function table for it. LoadAcpiLibrary
 * tries the current-directory file, then a copy written from the carried resource into the private
 * run directory, then writes the carried runtime beside the current-directory file and repeats
 * both tries. The first library that loads and binds every export is recorded in the binding
 * through Loaded, together with the way that worked. UnloadAcpiLibrary undoes all of it, including
 * the runtime loaded ahead of a written copy. The two start-up calls read the table and give 0
 * while an entry is empty.
 */
#include "hw/acpi_library.h"

#include "abi/carried_libraries.h"
#include "os/written_files.h"

#include <sys/stat.h>

namespace hw {

namespace {

constexpr std::string_view kAcpiLibraryFile = "Sorrel.dll";
constexpr std::string_view kRuntimeLibraryFile = "msvcr100.dll";

#define PACKWATCH_COUNT_EXPORT(name, type) +1
// Each export the list marks as unused expands to +1, so the sum must equal the size of the
// table's unused array; adding an export without growing the array stops the build.
static_assert(0 PACKWATCH_ACPI_LIBRARY_EXPORTS(PACKWATCH_EXPORT_SKIP, PACKWATCH_COUNT_EXPORT) ==
              std::size(AcpiLibraryTable{}.unused));
#undef PACKWATCH_COUNT_EXPORT

// lstat does not follow links, so a dangling symbolic link still counts as an entry; an empty path
// counts as none.
bool EntryExists(const std::filesystem::path& path) {
  struct stat st {};
  return !path.empty() && lstat(path.c_str(), &st) == 0;
}

// stat follows links, so only a path whose target is a regular file counts.
bool IsRegularFile(const std::filesystem::path& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Always true, so a try can end with `module != nullptr && Loaded(...)`.
bool Loaded(AcpiLibraryBinding& binding, os::LibraryHandle module, AcpiLoadWay way) {
  binding.library.module = module;
  binding.library.unbind = ClearAcpiLibrary;
  binding.way = way;
  return true;
}

bool TryCurrentFolder(AcpiLibraryBinding& binding, AcpiLoadWay way) {
  binding.library.path = CurrentFolderPath(kAcpiLibraryFile);
  // The current directory's file is never this run's to delete, so it is marked kept before the
  // attempt.
  binding.library.keepFile = 1;
  os::LibraryHandle module = LoadAndBind(binding.library.path, BindAcpiLibrary);
  return module != nullptr && Loaded(binding, module, way);
}

// The same random name serves both written-copy tries; WriteResourceToFile replaces an earlier
// copy only when this run wrote it.
bool TryWrittenCopy(AcpiLibraryBinding& binding, std::string_view randomFileName, AcpiLoadWay way) {
  binding.library.path = TempFolderPath(randomFileName);
  binding.library.keepFile = 1;
  if (!WriteResourceToFile(binding.library.path, contract::kAcpiLibraryResource,
                           contract::kLibraryResourceType)) {
    return false;
  }
  // A library in the current directory finds its runtime there; a copy in the private
  // directory does not, so the current directory's runtime is loaded for it first.
  os::LibraryHandle runtime = nullptr;
  const std::filesystem::path runtimePath = CurrentFolderPath(kRuntimeLibraryFile);
  if (IsRegularFile(runtimePath)) runtime = os::LoadLibraryAt(runtimePath);
  os::LibraryHandle module = LoadAndBind(binding.library.path, BindAcpiLibrary);
  if (module == nullptr) {
    os::FreeLibrary(runtime);
    os::RemoveWrittenFile(binding.library.path);  // a copy that does not load is deleted at once
    return false;
  }
  // Only a copy that loaded is marked for deletion at unload; a failed one was removed just above.
  binding.library.keepFile = 0;
  binding.runtimeModule = runtime;
  return Loaded(binding, module, way);
}

}  // namespace

AcpiLibraryTable& AcpiLibrary() {
  static AcpiLibraryTable table;
  return table;
}

bool BindAcpiLibrary(SymbolLookup lookup, void* context) {
  return BindExports(AcpiLibrary(), lookup, context);
}

void ClearAcpiLibrary() { AcpiLibrary() = AcpiLibraryTable{}; }

std::uint32_t AcpiDeviceType() {
  // An empty entry gives 0 rather than a call through null.
  const auto get = AcpiLibrary().GetZYLACPIDeviceTypeEx;
  return get != nullptr ? get() : 0;
}

std::uint32_t InitializeAcpiDevice() {
  const auto initialize = AcpiLibrary().InitializeZYLACPIDeviceEx;
  return initialize != nullptr ? initialize(0) : 0;
}

bool LoadAcpiLibrary(AcpiLibraryBinding& binding, std::string_view randomFileName,
                     IMessageSink& messages) {
  if (binding.library.module != nullptr) return true;  // loaded once per run
  binding.way = AcpiLoadWay::kNone;
  if (TryCurrentFolder(binding, AcpiLoadWay::kCurrentFolder)) return true;
  if (TryWrittenCopy(binding, randomFileName, AcpiLoadWay::kWrittenCopy)) return true;
  // The library in the current directory may lack only its runtime: put the carried runtime
  // beside it, but never over a file of that name that is already there.
  const std::filesystem::path runtimePath = CurrentFolderPath(kRuntimeLibraryFile);
  // The write's result is not checked: the next try shows whether the runtime helped.
  if (!runtimePath.empty() && !EntryExists(runtimePath)) {
    WriteResourceToFile(runtimePath, contract::kRuntimeLibraryResource,
                        contract::kLibraryResourceType);
  }
  if (TryCurrentFolder(binding, AcpiLoadWay::kCurrentFolderWithRuntime)) return true;
  if (TryWrittenCopy(binding, randomFileName, AcpiLoadWay::kWrittenCopyAgain)) return true;
  // Empties the table whatever the failed tries left in it, so later calls see only empty entries.
  ClearAcpiLibrary();
  messages.ShowMessage(kAcpiLoadErrorText, kAcpiLoadErrorCaption);
  return false;
}

void UnloadAcpiLibrary(AcpiLibraryBinding& binding) {
  // UnloadLibrary deletes a written copy; keepFile then returns to 1, so a second unload deletes
  // nothing.
  UnloadLibrary(binding.library);
  binding.library.keepFile = 1;
  os::FreeLibrary(binding.runtimeModule);
  binding.runtimeModule = nullptr;
  binding.way = AcpiLoadWay::kNone;
}

}  // namespace hw
