// The window program as a user runs it, ended by SIGTERM while a box waits for an answer: the box
// is dismissed, the start-up or the run loop ends in order, and no library copy stays behind.
#include "os/named_object.h"
#include "session/machine.h"
#include "tests/e2e/e2e_fixture.h"
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace e2e {
namespace {

class WindowProgramTermination : public E2eTest {
 protected:
  // Starts bin/packwatch offscreen in this test's folders and on its machine.
  void Launch() {
    program_ = std::make_unique<testing_support::ChildProcess>([] {
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
      const int devNull = open("/dev/null", O_WRONLY);
      dup2(devNull, STDOUT_FILENO);
      dup2(devNull, STDERR_FILENO);
      const std::string program = std::string(PACKWATCH_BIN_DIR) + "/packwatch";
      execl(program.c_str(), program.c_str(), "--machine", "virtual", static_cast<char*>(nullptr));
      return 127;
    });
    ASSERT_TRUE(program_->started());
  }

  static bool WaitFor(const std::function<bool()>& condition, std::chrono::seconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  // The program has put its handler for SIGTERM in place (so the signal is its to act on).
  bool CatchesSigterm() const {
    std::ifstream status("/proc/" + std::to_string(program_->pid()) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("SigCgt:", 0) == 0) {
        return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1u;
      }
    }
    return false;
  }

  // Whether the run is still going, without reaping it.
  bool Running() const { return kill(program_->pid(), 0) == 0 && !Exited(); }
  bool Exited() const {
    std::ifstream stat("/proc/" + std::to_string(program_->pid()) + "/stat");
    std::string pid, name, state;
    stat >> pid >> name >> state;
    return !stat || state == "Z";
  }

  // Sends SIGTERM and waits (a generous bound: a hang is what this catches) for the exit status.
  int TerminateAndWait() {
    kill(program_->pid(), SIGTERM);
    EXPECT_TRUE(WaitFor([&] { return Exited(); }, std::chrono::seconds(30)))
        << "SIGTERM did not end the program";
    return program_->Wait();
  }

  // Files left under the temporary-files folder (the run's library copies live there).
  static int FilesLeft() {
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(std::getenv("TMPDIR"))) {
      if (entry.is_regular_file()) ++files;
    }
    return files;
  }
  static int RunFolders() {
    int folders = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::getenv("TMPDIR"))) {
      if (entry.path().filename().string().rfind("packwatch-", 0) == 0) ++folders;
    }
    return folders;
  }

  std::unique_ptr<testing_support::ChildProcess> program_;
};

TEST_F(WindowProgramTermination, SigtermWhileProgramIsRunningIsOpenEndsTheFailedStartUp) {
  UseProfile("window-wmi");
  // Another instance holds the single-instance name: the start-up shows "Program is Running".
  os::NamedMutex other("InitRegStatusInstance");
  ASSERT_TRUE(other.TryLock());
  Launch();
  ASSERT_TRUE(WaitFor([&] { return CatchesSigterm(); }, std::chrono::seconds(30)));
  EXPECT_EQ(TerminateAndWait(), 1);
  EXPECT_EQ(program_->signal(), 0) << "ended by the signal itself, not by the program";
  EXPECT_EQ(FilesLeft(), 0);
}

TEST_F(WindowProgramTermination, SigtermWhileTheWorkersI2cBoxIsOpenEndsTheRunInOrder) {
  UseProfile("i2c");
  Launch();
  // The library copies are written once the start-up loaded them; the worker then chooses I2C.
  // Breaking the bus only after that keeps the start-up on I2C, and the next ticks ask the
  // worker's box, which waits for an answer nobody gives.
  ASSERT_TRUE(
      WaitFor([&] { return FilesLeft() > 0 && CatchesSigterm(); }, std::chrono::seconds(30)));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  std::string error;
  ASSERT_TRUE(machine().SetFault("i2c-fail", true, &error)) << error;
  std::this_thread::sleep_for(std::chrono::seconds(2));
  ASSERT_TRUE(Running());
  EXPECT_EQ(TerminateAndWait(), 0);
  EXPECT_EQ(program_->signal(), 0);
  EXPECT_EQ(FilesLeft(), 0);
  EXPECT_EQ(RunFolders(), 0);
}

TEST_F(WindowProgramTermination, AKilledRunsFolderIsRemovedByTheNextStart) {
  UseProfile("window-wmi");
  Launch();
  ASSERT_TRUE(WaitFor([&] { return FilesLeft() > 0; }, std::chrono::seconds(30)));
  program_->Kill();
  ASSERT_GT(FilesLeft(), 0) << "a killed run leaves its copies";
  Launch();
  ASSERT_TRUE(
      WaitFor([&] { return CatchesSigterm() && RunFolders() == 1; }, std::chrono::seconds(30)));
  EXPECT_EQ(TerminateAndWait(), 0);
  EXPECT_EQ(RunFolders(), 0);
  EXPECT_EQ(FilesLeft(), 0);
}

}  // namespace
}  // namespace e2e
