// Whole-file writes: the old file survives every failure byte for byte, nothing is left beside
// it, and a device at the target is written, never replaced.
#include "os/file_replacement.h"

#include "tests/support/child_process.h"
#include "tests/support/scoped_folders.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using testing_support::TempFolder;

std::string Read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::size_t EntriesIn(const std::filesystem::path& folder) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                                std::filesystem::directory_iterator()));
}

TEST(WriteWholeFile, ReplacesThroughALinkAndKeepsTheLink) {
  TempFolder folder;
  const auto real = folder.path() / "real.log";
  const auto link = folder.path() / "link.log";
  std::ofstream(real) << "old";
  std::filesystem::create_symlink(real, link);
  ASSERT_FALSE(os::WriteWholeFile(link, "new"));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(Read(real), "new");
  EXPECT_EQ(EntriesIn(folder.path()), 2u);
}

TEST(WriteWholeFile, AFailedWriteLeavesTheOldFileByteForByteAndNothingBeside) {
  TempFolder folder;
  const auto target = folder.path() / "report.log";
  const std::string old(3000, 'o');
  std::ofstream(target) << old;
  // A file-size limit makes every write past 1 KiB fail, as a full disk does.
  testing_support::ChildProcess child([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1024, 1024};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
    const std::error_code error = os::WriteWholeFile(target, std::string(4096, 'n'));
    return error == std::errc::file_too_large ? 0 : 1;
  });
  ASSERT_EQ(child.Wait(), 0);
  EXPECT_EQ(Read(target), old);
  EXPECT_EQ(EntriesIn(folder.path()), 1u);
}

TEST(WriteWholeFile, KeepRefusesAnExistingEntryAndWritesANewOne) {
  TempFolder folder;
  const auto target = folder.path() / "report.log";
  std::ofstream(target) << "first";
  EXPECT_EQ(os::WriteWholeFile(target, "second", os::ExistingFile::kKeep), std::errc::file_exists);
  EXPECT_EQ(Read(target), "first");
  const auto fresh = folder.path() / "fresh.log";
  ASSERT_FALSE(os::WriteWholeFile(fresh, "second", os::ExistingFile::kKeep));
  EXPECT_EQ(Read(fresh), "second");
  EXPECT_EQ(EntriesIn(folder.path()), 2u);
}

TEST(WriteWholeFile, ADeviceIsWrittenInPlaceNeverReplaced) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  EXPECT_EQ(os::WriteWholeFile("/dev/full", "x"), std::errc::no_space_on_device);
  struct stat info {};
  ASSERT_EQ(stat("/dev/full", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
}

}  // namespace
