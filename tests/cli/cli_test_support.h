// What the packwatch-cli tests share: a private virtual notebook per test (the end-to-end
// fixture), running a command in this process or as its own process, and the machine's state.
#pragma once

#include "cli/cli.h"
#include "tests/e2e/e2e_fixture.h"
#include "vnb/machine/machine.h"

#include <chrono>
#include <string>
#include <vector>

namespace clitest {

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// A child process running packwatch-cli with this process's environment and folders.
class Child {
 public:
  // `outputFile`: standard output goes to that file instead of a pipe.
  explicit Child(const std::vector<std::string>& args, const char* outputFile = nullptr);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Reads standard output until it holds `lines` line ends or `patience` ran out.
  std::string ReadLines(int lines, std::chrono::milliseconds patience);
  void Signal(int signal);
  // Waits (bounded) for the exit and collects what is left; status -1 when it did not end.
  Result Finish(std::chrono::milliseconds patience);

 private:
  int pid_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  std::string out_;
};

class CliTest : public e2e::E2eTest {
 protected:
  void SetUp() override;
  Result Run(const std::vector<std::string>& args, const cli::RunOptions& options = {});
  // vnbctl on this test's machine; true when it exited with 0.
  bool Vnbctl(const std::vector<std::string>& args);
  struct Observed {
    vnb::BatterySlot slots[vnb::kBatterySlots];
    bool acPlugged;
  };
  Observed Observe();
};

// A fixed time for lines that carry one: 2025-03-15 09:05:07.250 local time.
std::chrono::system_clock::time_point FixedTime();

}  // namespace clitest
