/*
 * Tests the written-file helpers. WriteNewFile creates a file only where no path entry exists yet,
 * writes the bytes unchanged and remembers the file. IsWrittenFile, RemoveWrittenFile and
 * RemoveWrittenFilesIn act only on remembered files that are still the same file at that path.
 * Each test works in its own TempFolder. Planted files, links, replaced files and failed or
 * partial writes are left alone or leave nothing behind.
 */
#include "os/written_files.h"

#include "tests/support/child_process.h"
#include "tests/support/scoped_folders.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using testing_support::TempFolder;

// Reads in binary mode so the comparison sees every byte exactly as stored on disk.
std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

const std::vector<std::uint8_t> kBytes = {0x7F, 'E', 'L', 'F', 0, 0x0D, 0x0A, 0xFF};

TEST(WrittenFiles, NewFileHoldsExactlyTheBytesAndIsRemembered) {
  TempFolder folder;
  const auto path = folder.path() / "copy.dll";
  ASSERT_EQ(os::WriteNewFile(path, kBytes), os::WriteResult::kWritten);
  EXPECT_EQ(ReadAll(path), std::string(kBytes.begin(), kBytes.end()));  // no line-end translation
  EXPECT_TRUE(os::IsWrittenFile(path));
  EXPECT_TRUE(os::RemoveWrittenFile(path));
  EXPECT_FALSE(std::filesystem::exists(path));
  // A second removal finds nothing remembered and returns false.
  EXPECT_FALSE(os::RemoveWrittenFile(path));
}

TEST(WrittenFiles, ExistingFileIsNeitherReplacedNorDeleted) {
  TempFolder folder;
  const auto path = folder.path() / "planted.dll";
  // Created before the call, so WriteNewFile must refuse it; the file was not written by it and so
  // cannot be removed through it either.
  std::ofstream(path) << "planted";
  EXPECT_EQ(os::WriteNewFile(path, kBytes), os::WriteResult::kExists);
  EXPECT_EQ(ReadAll(path), "planted");
  EXPECT_FALSE(os::IsWrittenFile(path));
  EXPECT_FALSE(os::RemoveWrittenFile(path));
  EXPECT_TRUE(std::filesystem::exists(path));
}

TEST(WrittenFiles, LinkIsNotFollowed) {
  TempFolder folder;
  const auto target = folder.path() / "target";
  const auto link = folder.path() / "link.dll";
  std::filesystem::create_symlink(target,
                                  link);  // dangling: writing through it would create target
  // A link to a missing target still counts as an existing path: the write refuses instead of
  // creating the target through the link.
  EXPECT_EQ(os::WriteNewFile(link, kBytes), os::WriteResult::kExists);
  EXPECT_FALSE(std::filesystem::exists(target));

  // Now the link points at a real file; the write still refuses, and the target keeps its text.
  std::ofstream(target) << "victim";
  EXPECT_EQ(os::WriteNewFile(link, kBytes), os::WriteResult::kExists);
  EXPECT_EQ(ReadAll(target), "victim");
}

TEST(WrittenFiles, FileReplacedBySomeoneElseIsNotDeleted) {
  TempFolder folder;
  const auto path = folder.path() / "copy.dll";
  ASSERT_EQ(os::WriteNewFile(path, kBytes), os::WriteResult::kWritten);
  // Same path but a different file from the one written, so it is no longer recognised as a
  // written file.
  std::filesystem::remove(path);
  std::ofstream(path) << "someone else's";
  EXPECT_FALSE(os::IsWrittenFile(path));
  EXPECT_FALSE(os::RemoveWrittenFile(path));
  EXPECT_EQ(ReadAll(path), "someone else's");
}

TEST(WrittenFiles, UnwritableFolderFailsWithoutLeavingAnything) {
  TempFolder folder;
  EXPECT_EQ(os::WriteNewFile(folder.path() / "missing" / "copy.dll", kBytes),
            os::WriteResult::kFailed);
  // An empty path also fails rather than writing anywhere.
  EXPECT_EQ(os::WriteNewFile("", kBytes), os::WriteResult::kFailed);
}

TEST(WrittenFiles, ShortWriteFailsAndLeavesNoFile) {
  TempFolder folder;
  const auto path = folder.path() / "short.dll";
  // A file-size limit below the copy's size makes the write stop part way, as a full disk does.
  EXPECT_EQ(testing_support::RunInChild([&] {
              // Ignoring SIGXFSZ makes the over-limit write return a short count instead of
              // killing the child; running in a child keeps the limit out of this process.
              signal(SIGXFSZ, SIG_IGN);
              // Four bytes of the eight-byte copy fit, so the write stops part way.
              const rlimit limit{4, 4};
              setrlimit(RLIMIT_FSIZE, &limit);
              // The child's exit status carries the result: 0 only when the write reported
              // failure.
              return os::WriteNewFile(path, kBytes) == os::WriteResult::kFailed ? 0 : 1;
            }),
            0);
  // The partly written file must not remain after the failure.
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(WrittenFiles, RemoveWrittenFilesInTouchesOnlyThatFolder) {
  TempFolder folder;
  std::filesystem::create_directory(folder.path() / "a");
  std::filesystem::create_directory(folder.path() / "b");
  ASSERT_EQ(os::WriteNewFile(folder.path() / "a" / "x", kBytes), os::WriteResult::kWritten);
  ASSERT_EQ(os::WriteNewFile(folder.path() / "b" / "x", kBytes), os::WriteResult::kWritten);
  // Only remembered files under a are removed; b/x stays remembered, so the explicit removal below
  // succeeds and also cleans it up.
  os::RemoveWrittenFilesIn(folder.path() / "a");
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "a" / "x"));
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "b" / "x"));
  EXPECT_TRUE(os::RemoveWrittenFile(folder.path() / "b" / "x"));
}

}  // namespace
