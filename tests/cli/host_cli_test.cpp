// packwatch-cli on the computer it runs on: a kernel stood in for by a /sys folder of a
// two-battery notebook, read by the same commands scripts use on the virtual notebook.
#include "cli/cli.h"
#include "tests/support/sysfs_fixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

namespace {

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// Puts "--machine host" in front of the caller's arguments, so every command reads the /sys folder
// instead of a virtual notebook. It then runs the CLI in this process and captures standard output
// and standard error separately, along with the exit status.
Result RunCli(std::vector<std::string> args) {
  args.insert(args.begin(), {"--machine", "host"});
  std::ostringstream out;
  std::ostringstream err;
  Result result;
  result.status = cli::Run(args, out, err);
  result.out = out.str();
  result.err = err.str();
  return result;
}

class HostCli : public ::testing::Test {
 protected:
  void SetUp() override {
    kernel_.TwoBatteryNotebook();
    // The EC file is created with mode 0600, owner read and write, so the `ec` commands below can
    // both read it and write it.
    kernel_.AddEcFile(0600);
  }
  testing_support::SysfsFixture kernel_;
};

TEST_F(HostCli, StatusGivesTheKernelsReadingsAndNullForWhatItDoesNotProvide) {
  const Result result = RunCli({"status", "--json"});
  ASSERT_EQ(result.status, 0) << result.err;
  const nlohmann::json status = nlohmann::json::parse(result.out);
  EXPECT_EQ(status["machine"]["kind"], "host");
  EXPECT_EQ(status["backend"]["name"], "host");
  EXPECT_EQ(status["ac"]["present"], true);
  const nlohmann::json& first = status["battery1"];
  EXPECT_EQ(first["voltage_mv"], 11952);
  EXPECT_EQ(first["current_ma"], -630);  // 7.53 W at 11.952 V, discharging
  EXPECT_EQ(first["cycle_count"], 412);
  EXPECT_EQ(first["serial_number"], "1234");  // the kernel's decimal serial, not its hex
  EXPECT_EQ(first["manufacturer_name"], "Celltron");
  // Readings the kernel's folder does not provide come out as JSON null, not as zero, so scripts
  // can tell them apart from measured values.
  for (const char* missing : {"temperature_c", "battery_status", "average_current_ma"}) {
    EXPECT_TRUE(first[missing].is_null()) << missing;
  }
  EXPECT_TRUE(first["cell_voltage_mv"][0].is_null());
  const nlohmann::json& second = status["battery2"];
  EXPECT_EQ(second["voltage_mv"], 8321);
  EXPECT_EQ(second["current_ma"], 1520);
  EXPECT_EQ(second["charging"], true);
}

TEST_F(HostCli, EcAddressesPastTheKernelsFileAreWrongArgumentsAndNothingIsWritten) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"ec", "read", "100"}, {"ec", "write", "100", "1"}, {"ec", "dump", "F0", "100"}}) {
    // Each command is given address 0x100: `read` and `write` directly, `dump` as the end of its
    // range. All three must fail as usage errors with the same message and write nothing to
    // standard output.
    const Result result = RunCli(args);
    EXPECT_EQ(result.status, cli::kExitUsage) << args[1];
    EXPECT_NE(result.err.find("0x100 is beyond the EC RAM"), std::string::npos) << result.err;
    EXPECT_TRUE(result.out.empty());
  }
  // FF is still inside the file, so it is accepted; the byte there reads as 0xFF, printed as a
  // four-digit address and a two-digit value.
  const Result last = RunCli({"ec", "read", "FF"});
  EXPECT_EQ(last.status, 0) << last.err;
  EXPECT_EQ(last.out, "0x00FF 0xFF\n");
  // The write and the read run as two separate commands, so the read-back proves the byte reached
  // the file and was not just held in memory.
  const Result written = RunCli({"ec", "write", "10", "A5"});
  ASSERT_EQ(written.status, 0) << written.err;
  EXPECT_EQ(RunCli({"ec", "read", "10"}).out, "0x0010 0xA5\n");
}

}  // namespace
