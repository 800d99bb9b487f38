// The window program's command line, run as a user runs it with no display at all: help and
// version print and exit before the window system is touched, anything else is bad usage.
#include "tests/support/vnbctl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using testing_support::RunProgram;

class WindowProgramCommandLine : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) unsetenv(name);
  }
  static std::string Program() { return std::string(PACKWATCH_BIN_DIR) + "/packwatch"; }
};

TEST_F(WindowProgramCommandLine, HelpAndVersionPrintAndExitWithoutADisplay) {
  const auto help = RunProgram(Program(), {"--help"});
  EXPECT_EQ(help.status, 0) << help.err;
  EXPECT_EQ(help.out.rfind("usage: packwatch", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("--version"), std::string::npos);
  EXPECT_TRUE(help.err.empty()) << help.err;
  EXPECT_EQ(RunProgram(Program(), {"-h"}).out, help.out);

  const auto version = RunProgram(Program(), {"--version"});
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_EQ(version.out, "packwatch " PACKWATCH_VERSION "\n");
}

TEST_F(WindowProgramCommandLine, AnythingElseIsBadUsageInOneLine) {
  const std::vector<std::vector<std::string>> cases = {
      {"--frobnicate"},
      {"-platform", "offscreen"},
      {"report.log"},
      {"--help", "extra"},
      {"--version", "--help"},
      {"--bad\nline"},
      {""},
  };
  for (const auto& args : cases) {
    const auto run = RunProgram(Program(), args);
    EXPECT_EQ(run.status, 2) << args[0];
    EXPECT_TRUE(run.out.empty()) << args[0];
    ASSERT_FALSE(run.err.empty()) << args[0];
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_EQ(run.err.rfind("packwatch: ", 0), 0u) << run.err;
  }
}

}  // namespace
