/*
 * Drives LoadAcpiLibrary through each way it can find the ACPI library and its runtime, and checks
 * the result. Each test carries the library and runtime as resources, places copies in the current
 * directory, or both, to pick the way. It then checks the recorded way, the bound path and
 * keepFile, and which files the private run directory holds before and after UnloadAcpiLibrary.
 * Failure cases check that the error message appears once, that the function table stays empty and
 * that no file is overwritten or left behind.
 */
#include "hw/acpi_library.h"

#include "hw/library_binding.h"
#include "os/folders.h"
#include "tests/loading/loading_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace loading_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Resource ids the fixture's finder answers for; the runtime and the ACPI library are carried
// under these two.
constexpr int kRuntimeResource = 131;
constexpr int kAcpiResource = 133;
const std::string kName = "A00004DE2.DLL";

// Records each (text, caption) pair in call order, so tests can count messages and compare their
// wording.
class RecordingSink : public hw::IMessageSink {
 public:
  void ShowMessage(std::string_view text, std::string_view caption) override {
    shown.emplace_back(std::string(text), std::string(caption));
  }
  std::vector<std::pair<std::string, std::string>> shown;
};

class AcpiLoading : public LoadingTest {
 protected:
  RecordingSink sink;
};

// Both files sit in the current directory, so the first way wins: the library is kept (keepFile
// 1), nothing goes into the private directory and unloading deletes neither file.
TEST_F(AcpiLoading, Way1SorrelInTheCurrentDirectoryWritesAndDeletesNothing) {
  Carry(kAcpiResource, FAKE_SORREL);
  Carry(kRuntimeResource, FAKE_RUNTIME);
  Place(FAKE_SORREL, "Sorrel.dll");
  Place(FAKE_RUNTIME, "msvcr100.dll");
  ASSERT_TRUE(hw::LoadAcpiLibrary(acpi_, kName, sink));
  EXPECT_EQ(acpi_.way, hw::AcpiLoadWay::kCurrentFolder);
  EXPECT_EQ(acpi_.library.path, Cwd() / "Sorrel.dll");
  EXPECT_EQ(acpi_.library.keepFile, 1u);
  EXPECT_EQ(hw::AcpiDeviceType(), 2u);  // answered through its runtime
  EXPECT_EQ(hw::InitializeAcpiDevice(), 1u);
  EXPECT_THAT(PrivateFiles(), IsEmpty());
  hw::UnloadAcpiLibrary(acpi_);
  EXPECT_EQ(hw::AcpiLibrary().One_WMIMethod_INTEx, nullptr);
  EXPECT_TRUE(std::filesystem::exists(Cwd() / "Sorrel.dll"));
  EXPECT_TRUE(std::filesystem::exists(Cwd() / "msvcr100.dll"));
  EXPECT_THAT(sink.shown, IsEmpty());
}

// Only the runtime is placed and Sorrel is only carried, so the written copy under kName in the
// private directory loads. It is not kept, and unloading removes it.
TEST_F(AcpiLoading, Way2CarriedCopyFindsTheRuntimeOfTheCurrentDirectory) {
  Carry(kAcpiResource, FAKE_SORREL);
  Place(FAKE_RUNTIME, "msvcr100.dll");
  ASSERT_TRUE(hw::LoadAcpiLibrary(acpi_, kName, sink));
  EXPECT_EQ(acpi_.way, hw::AcpiLoadWay::kWrittenCopy);
  EXPECT_EQ(acpi_.library.path, os::PrivateRunDirectory() / kName);
  EXPECT_EQ(acpi_.library.keepFile, 0u);
  EXPECT_EQ(hw::AcpiDeviceType(), 2u);
  hw::UnloadAcpiLibrary(acpi_);
  EXPECT_THAT(PrivateFiles(), IsEmpty());
}

// Sorrel is placed without its runtime, so the private copy also fails and is deleted. The carried
// runtime is then written beside Sorrel in the current directory, where it stays after unload.
TEST_F(AcpiLoading, Way3RuntimeIsPutBesideSorrelWhichThenLoads) {
  Carry(kAcpiResource, FAKE_SORREL);
  Carry(kRuntimeResource, FAKE_RUNTIME);
  Place(FAKE_SORREL, "Sorrel.dll");
  ASSERT_TRUE(hw::LoadAcpiLibrary(acpi_, kName, sink));
  EXPECT_EQ(acpi_.way, hw::AcpiLoadWay::kCurrentFolderWithRuntime);
  EXPECT_EQ(acpi_.library.path, Cwd() / "Sorrel.dll");
  EXPECT_EQ(acpi_.library.keepFile, 1u);
  EXPECT_EQ(ReadFile(Cwd() / "msvcr100.dll"), ReadFile(FAKE_RUNTIME));
  EXPECT_THAT(PrivateFiles(), IsEmpty());  // way 2's copy failed and was deleted
  hw::UnloadAcpiLibrary(acpi_);
  EXPECT_TRUE(std::filesystem::exists(Cwd() / "msvcr100.dll"));  // stays
  EXPECT_TRUE(std::filesystem::exists(Cwd() / "Sorrel.dll"));
}

// Nothing is placed. Writing the runtime into the current directory lets a second private copy
// load, which is the one file in the private directory until unload.
TEST_F(AcpiLoading, Way4CopyWrittenAgainAfterTheRuntimeArrived) {
  Carry(kAcpiResource, FAKE_SORREL);
  Carry(kRuntimeResource, FAKE_RUNTIME);
  ASSERT_TRUE(hw::LoadAcpiLibrary(acpi_, kName, sink));
  EXPECT_EQ(acpi_.way, hw::AcpiLoadWay::kWrittenCopyAgain);
  EXPECT_EQ(acpi_.library.path, os::PrivateRunDirectory() / kName);
  EXPECT_EQ(acpi_.library.keepFile, 0u);
  EXPECT_THAT(PrivateFiles(), ElementsAre(kName));
  hw::UnloadAcpiLibrary(acpi_);
  EXPECT_THAT(PrivateFiles(), IsEmpty());
  EXPECT_TRUE(std::filesystem::exists(Cwd() / "msvcr100.dll"));
  EXPECT_THAT(sink.shown, IsEmpty());
}

// No way works, so the sink gets exactly one message, the table stays null, and both wrapper
// queries give 0.
TEST_F(AcpiLoading, NoWayWorksShowsTheMessageOnceAndLeavesTheTableEmpty) {
  ASSERT_FALSE(hw::LoadAcpiLibrary(acpi_, kName, sink));
  EXPECT_THAT(sink.shown, ElementsAre(std::pair<std::string, std::string>(
                              "Sorrel.dll Loading Error !!", "Error")));
  EXPECT_EQ(hw::AcpiLibrary().GetZYLACPIDeviceTypeEx, nullptr);
  EXPECT_EQ(hw::AcpiDeviceType(), 0u);        // no wrapper
  EXPECT_EQ(hw::InitializeAcpiDevice(), 0u);  // ACPI functions unavailable
  EXPECT_EQ(acpi_.library.module, nullptr);
  EXPECT_THAT(PrivateFiles(), IsEmpty());
}

// A placed Sorrel that lacks an export is skipped as if absent, and the carried copy binds,
// filling even the unused entries.
TEST_F(AcpiLoading, SorrelMissingAnExportCountsAsNotLoaded) {
  Carry(kAcpiResource, FAKE_SORREL);
  Place(FAKE_SORREL_INCOMPLETE, "Sorrel.dll");
  Place(FAKE_RUNTIME, "msvcr100.dll");
  ASSERT_TRUE(hw::LoadAcpiLibrary(acpi_, kName, sink));
  EXPECT_EQ(acpi_.way, hw::AcpiLoadWay::kWrittenCopy);
  EXPECT_NE(hw::AcpiLibrary().unused[5], nullptr);
}

// The placed Sorrel needs a runtime, and the current directory already holds a non-library file
// under the runtime's name. Loading must fail rather than replace it, and the carried incomplete
// copy must not bind either.
TEST_F(AcpiLoading, ExistingRuntimeFileIsNeverOverwritten) {
  Carry(kAcpiResource, FAKE_SORREL_INCOMPLETE);
  Carry(kRuntimeResource, FAKE_RUNTIME);
  Place(FAKE_SORREL, "Sorrel.dll");
  std::ofstream(Cwd() / "msvcr100.dll") << "somebody's own file";
  EXPECT_FALSE(hw::LoadAcpiLibrary(acpi_, kName, sink));
  EXPECT_EQ(ReadFile(Cwd() / "msvcr100.dll"), "somebody's own file");
  EXPECT_EQ(sink.shown.size(), 1u);
  EXPECT_THAT(PrivateFiles(), IsEmpty());
}

// A link under kName in TMPDIR pointing at a missing file is neither written through nor removed;
// the copy lands in a different folder.
TEST_F(AcpiLoading, PlantedLinkUnderTheDrawnNameIsNotFollowed) {
  Carry(kAcpiResource, FAKE_SORREL);
  Carry(kRuntimeResource, FAKE_RUNTIME);
  const auto target = Tmp() / "elsewhere.dll";
  std::filesystem::create_symlink(target, Tmp() / kName);
  ASSERT_TRUE(hw::LoadAcpiLibrary(acpi_, kName, sink));
  EXPECT_NE(acpi_.library.path.parent_path(), Tmp());
  EXPECT_FALSE(std::filesystem::exists(target));
  hw::UnloadAcpiLibrary(acpi_);
  EXPECT_TRUE(std::filesystem::is_symlink(Tmp() / kName));
}

}  // namespace
}  // namespace loading_test
