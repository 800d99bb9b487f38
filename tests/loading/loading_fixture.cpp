/*
 * Implements the loading fixture. A process-wide map stands in for the program's resources, and a
 * finder installed with hw::SetResourceFinder answers from it. SetUp moves into fresh folders and
 * clears every shared state; TearDown unloads, restores and checks in reverse. Carry fills the
 * map, Place copies a file under the current directory, and PrivateFiles lists what the run wrote
 * under TMPDIR.
 */
#include "tests/loading/loading_fixture.h"

#include "hw/acpi_library.h"
#include "hw/bridge_library.h"
#include "hw/ec_library.h"
#include "hw/library_binding.h"
#include "os/folders.h"

#include <dlfcn.h>

#include <fstream>
#include <iterator>
#include <map>

namespace loading_test {

namespace {

// Function-local static, so it exists before the finder is first called; it holds the bytes that
// Carry stores under each resource id.
std::map<int, std::vector<std::uint8_t>>& Carried() {
  static std::map<int, std::vector<std::uint8_t>> carried;
  return carried;
}

// Answers only type "DLL" and only for carried ids; anything else gives an empty span, which
// callers see as a missing resource.
std::span<const std::uint8_t> FindCarried(int id, std::string_view type) {
  if (type != "DLL") return {};
  const auto it = Carried().find(id);
  if (it == Carried().end()) return {};
  return it->second;
}

}  // namespace

void LoadingTest::SetUp() {
  // Both paths are made canonical before changing directory, so the paths tests compare against
  // are in fully resolved form.
  cwd_ = std::filesystem::canonical(cwdFolder_.path());
  tmp_ = std::filesystem::canonical(tmpFolder_.path());
  chdir_ = std::make_unique<testing_support::ScopedChdir>(cwd_);
  tmpdir_ = std::make_unique<testing_support::ScopedEnv>("TMPDIR", tmp_.c_str());
  // Clears any private directory left by an earlier test, so each test starts with none.
  os::RemovePrivateRunDirectory();
  Carried().clear();
  hw::SetResourceFinder(FindCarried);
}

void LoadingTest::TearDown() {
  // The ACPI library is unloaded first, while its written copy and the finder still exist; the
  // tables are cleared only afterwards.
  hw::UnloadAcpiLibrary(acpi_);
  os::RemovePrivateRunDirectory();
  hw::SetResourceFinder(nullptr);
  Carried().clear();
  hw::ClearBridgeLibrary();
  hw::ClearEcLibrary();
  hw::ClearAcpiLibrary();
  // A runtime left loaded would let later tests' copies find it: every test must release it.
  void* runtime = dlopen("msvcr100.dll", RTLD_NOW | RTLD_NOLOAD);
  // RTLD_NOLOAD returns a handle only if the runtime is still loaded; dlclose drops the reference
  // that this check took.
  EXPECT_EQ(runtime, nullptr) << "msvcr100.dll is still loaded";
  if (runtime != nullptr) dlclose(runtime);
  // Restores TMPDIR and then the working directory, the reverse of SetUp.
  tmpdir_.reset();
  chdir_.reset();
}

void LoadingTest::Carry(int id, const std::filesystem::path& libraryFile) {
  const std::string bytes = ReadFile(libraryFile);
  ASSERT_FALSE(bytes.empty()) << libraryFile;
  Carried()[id] = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

void LoadingTest::Place(const std::filesystem::path& libraryFile,
                        const std::filesystem::path& relative) const {
  const auto target = cwd_ / relative;
  std::filesystem::create_directories(target.parent_path());
  std::filesystem::copy_file(libraryFile, target,
                             std::filesystem::copy_options::overwrite_existing);
}

// Lists files of every packwatch-* folder under the temporary-files directory, not just this
// run's, and lists none when no such folder exists.
std::vector<std::string> LoadingTest::PrivateFiles() {
  std::vector<std::string> names;
  // Look without creating it: list every packwatch-* folder under TMPDIR.
  for (const auto& folder : std::filesystem::directory_iterator(os::TemporaryFilesDirectory())) {
    if (folder.path().filename().string().rfind("packwatch-", 0) != 0) continue;
    for (const auto& file : std::filesystem::directory_iterator(folder.path())) {
      names.push_back(file.path().filename().string());
    }
  }
  return names;
}

std::string LoadingTest::ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace loading_test
