// packwatch-cli beside the program on one EC: the third window's SMBus transactions (write the
// registers, start, wait, read the result) of the two processes never interleave, so neither
// reads a value the other one asked for.
#include "cli/cli_session.h"
#include "tests/cli/cli_test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sstream>

namespace clitest {
namespace {

using namespace std::chrono_literals;

TEST_F(CliTest, CliAndProgramTogetherNeverTearAnSmbusSequence) {
  UseProfile("window-wmi");
  const Observed seen = Observe();
  const vnb::PackReadings& r = seen.slots[0].readings;

  // The command line logs as fast as it can; each sample is a full refresh.
  Child child({"log", "--csv", "--interval", "0.05"});
  const std::string started = child.ReadLines(2, 30s);
  ASSERT_GE(std::count(started.begin(), started.end(), '\n'), 2) << started;

  // Meanwhile the program's session refreshes. Battery 1's values below go over the EC's SMBus
  // controller; a torn sequence hands one process the other's answer.
  std::ostringstream ignored;
  {
    cli::CliSession program(ignored);
    ASSERT_TRUE(program.Open());
    constexpr int kRefreshes = 25;
    int torn = 0;
    for (int i = 0; i < kRefreshes; ++i) {
      ASSERT_TRUE(program.Refresh());
      const interp::BatteryInfo b = program.session().Snapshot(0);
      const bool whole = b.averageCurrent == r.averageCurrent &&
                         b.absoluteStateOfCharge == r.absoluteStateOfCharge &&
                         b.runTimeToEmpty == r.runTimeToEmpty && b.maxError == r.maxError &&
                         b.cellVoltage[0] == r.cellVoltage[0] &&
                         b.cellVoltage[1] == r.cellVoltage[1] &&
                         b.cellVoltage[2] == r.cellVoltage[2];
      if (!whole && ++torn == 1) {
        ADD_FAILURE() << "first torn refresh: average current " << b.averageCurrent << " ("
                      << r.averageCurrent << "), absolute charge " << int{b.absoluteStateOfCharge}
                      << " (" << int{r.absoluteStateOfCharge} << "), run time " << b.runTimeToEmpty
                      << " (" << r.runTimeToEmpty << "), max error " << int{b.maxError} << " ("
                      << int{r.maxError} << "), cells " << b.cellVoltage[0] << " "
                      << b.cellVoltage[1] << " " << b.cellVoltage[2] << " (" << r.cellVoltage[0]
                      << " " << r.cellVoltage[1] << " " << r.cellVoltage[2] << ")";
      }
    }
    EXPECT_EQ(torn, 0) << "of " << kRefreshes << " refreshes";
  }
  // The command line was still running all along: it goes on logging after the program's
  // refreshes (however few samples it managed beside them on a busy machine), and ends cleanly.
  child.ReadLines(4, 30s);
  child.Signal(SIGINT);
  const Result result = child.Finish(30s);
  EXPECT_EQ(result.status, 0) << result.err;
  // Only the run's summary.
  EXPECT_EQ(result.err.rfind("packwatch-cli log: ", 0), 0u) << result.err;
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1);
  std::istringstream lines(result.out);
  std::string line;
  int samples = 0;
  while (std::getline(lines, line)) ++samples;
  EXPECT_GT(samples, 3);
}

}  // namespace
}  // namespace clitest
