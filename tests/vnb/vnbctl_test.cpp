// vnbctl as a user runs it: a subprocess on this test's machine.
#include "tests/support/vnbctl.h"
#include "vnb/machine/profiles.h"
#include "vnb_test_support.h"

#include <unistd.h>

namespace vnbtest {
namespace {

using Vnbctl = VnbTest;
using testing_support::RunVnbctl;

// Any non-zero exit is recorded as a failure, but stdout is still returned so the caller can
// compare it.
std::string Status() {
  const auto run = RunVnbctl({"status"});
  EXPECT_EQ(run.status, 0);
  return run.out;
}

// Every malformed command must exit non-zero with empty stdout and exactly one stderr line
// starting "vnbctl: ". Afterwards the status text and the byte at 0x0700 must be as they were
// before.
TEST_F(Vnbctl, BadInputGetsOneLineAndChangesNothing) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"status", "extra"},
      {"profile"},
      {"profile", "nonesuch"},
      {"battery", "3", "remove"},
      {"battery", "1", "explode"},
      {"battery", "1"},
      {"ac", "maybe"},
      {"speed", "fast"},
      {"speed", "-1"},
      {"speed", "nan"},
      {"fault", "nonesuch", "on"},
      {"fault", "i2c-fail", "sideways"},
      {"ec", "read"},
      {"ec", "read", "10000"},
      {"ec", "read", "0x"},
      {"ec", "read", "12g4"},
      {"ec", "write", "0x0700", "100"},
      {"ec", "write", "0x10000", "1"},
      {"ec", "write", "0x0700"},
      {"ec", "peek", "0"},
      {"dump", "0x10", "0x0F"},
      {"dump", "0", "0x123456789"},
      {"profile", "alt-kl\nwindow-wmi"},  // the echoed argument must not break the line
      {"ec", "read", "12\r\n34"},
  };
  // A known byte at 0x0700 shows whether a rejected write, such as "ec write 0x0700 100", reached
  // the EC anyway.
  WriteEc(0x0700, 0x5C);
  const std::string before = Status();
  for (const auto& args : cases) {
    std::string line;
    // The joined arguments only label failure messages.
    for (const std::string& a : args) line += a + " ";
    const auto [status, out, err] = RunVnbctl(args);
    EXPECT_NE(status, 0) << line;
    EXPECT_TRUE(out.empty()) << line;
    ASSERT_FALSE(err.empty()) << line;
    // The first newline must be the last character: one line. With no newline at all, find returns
    // npos and the check fails.
    EXPECT_EQ(err.find('\n'), err.size() - 1) << line << ": " << err;
    // rfind with position 0 matches only at the start, so this tests the prefix.
    EXPECT_EQ(err.rfind("vnbctl: ", 0), 0u) << err;
  }
  EXPECT_EQ(Status(), before);
  EXPECT_EQ(ReadEc(0x0700), 0x5C);
}

// Each message must name its cause. The "no battery 2" case needs the one-battery profile, which
// has no second battery.
TEST_F(Vnbctl, ErrorsNameWhatWasWrong) {
  std::string err = RunVnbctl({"ec", "read", "10000"}).err;
  EXPECT_NE(err.find("address over 0xFFFF"), std::string::npos) << err;
  err = RunVnbctl({"ec", "write", "0", "1FF"}).err;
  EXPECT_NE(err.find("value over 0xFF"), std::string::npos) << err;
  err = RunVnbctl({"profile", "x"}).err;
  EXPECT_NE(err.find("unknown profile \"x\""), std::string::npos) << err;
  err = RunVnbctl({"fault", "x", "on"}).err;
  EXPECT_NE(err.find("unknown fault \"x\""), std::string::npos) << err;
  err = RunVnbctl({}).err;
  EXPECT_NE(err.find("missing command"), std::string::npos) << err;
  UseProfile("one-battery");
  const auto run = RunVnbctl({"battery", "2", "insert"});
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.err.find("no battery 2"), std::string::npos) << run.err;
}

// Each command is checked through Brantel.dll's view of the EC and through the status text.
TEST_F(Vnbctl, CommandsSteerTheMachine) {
  ASSERT_EQ(RunVnbctl({"profile", "alt-kl"}).status, 0);
  EXPECT_EQ(ReadEc(0x2000), 0xFF);
  ASSERT_EQ(RunVnbctl({"ac", "off"}).status, 0);
  EXPECT_EQ(ReadEc(0xF780) & 1, 0);
  ASSERT_EQ(RunVnbctl({"battery", "2", "remove"}).status, 0);
  EXPECT_EQ(ReadEc(0xF780), 0x02);
  ASSERT_EQ(RunVnbctl({"fault", "driver-fail", "on"}).status, 0);
  // While the driver-fail fault is on, LoadECDriver returns 0.
  EXPECT_EQ(Brantel().LoadECDriver(), 0u);
  ASSERT_EQ(RunVnbctl({"speed", "0"}).status, 0);
  const std::string status = Status();
  EXPECT_NE(status.find("alt-kl"), std::string::npos);
  EXPECT_NE(status.find("unplugged"), std::string::npos);
  EXPECT_NE(status.find("removed"), std::string::npos);
  EXPECT_NE(status.find("driver-fail"), std::string::npos);
  EXPECT_NE(status.find("NVKL4212"), std::string::npos);

  // Dump rows start on multiples of 16, and "6FE" without 0x is still read as hex. Row 06F0 shows
  // only columns E and F, row 0700 only columns 0 to 3, and the other columns are blank.
  ASSERT_EQ(RunVnbctl({"ec", "write", "0x0702", "0xab"}).status, 0);
  const auto dump = RunVnbctl({"dump", "6FE", "0x0703"});
  ASSERT_EQ(dump.status, 0);
  EXPECT_EQ(dump.out,
            "06F0:                                           00 00\n"
            "0700: 00 00 AB 00                                    \n");
}

// A name of its own makes vnbctl create a new machine whose clock runs, unlike the stopped clock
// VnbTest sets.
TEST(VnbctlFresh, StatusOfAFreshMachineShowsTwoLiveBatteries) {
  const std::string name = "/vnb-fresh-" + std::to_string(getpid());
  const std::string saved = MachineName();
  setenv("PACKWATCH_VNB", name.c_str(), 1);
  const std::string first = Status();
  // The readings move with the machine's clock: wait (bounded) for the rows to change.
  std::string second = Status();
  // Only the part from "Battery 1" on is compared, so the header lines do not hide a change.
  const auto rows = [](const std::string& status) {
    return status.substr(status.find("Battery 1"));
  };
  // Polls up to 200 times, 50 ms apart, which is about 10 s, before giving up.
  for (int i = 0; i < 200 && rows(second) == rows(first); ++i) {
    usleep(50000);
    second = Status();
  }
  // PACKWATCH_VNB is restored and the segment removed before the checks, so a failing EXPECT still
  // leaves the environment as it was.
  setenv("PACKWATCH_VNB", saved.c_str(), 1);
  vnb::Segment::Remove(name);
  EXPECT_NE(first.find("window-wmi"), std::string::npos);
  EXPECT_NE(first.find("charging (CC)"), std::string::npos);
  EXPECT_EQ(first.find("removed"), std::string::npos);
  // The battery rows (after the header) move between the two calls.
  EXPECT_NE(first.substr(first.find("Battery 1")), second.substr(second.find("Battery 1")));
}

// Help is for a shell with no machine yet (a fresh install, a man-page generator): it names
// every profile and fault and leaves no segment behind.
TEST(VnbctlFresh, HelpNamesEveryProfileAndFaultAndCreatesNoMachine) {
  const std::string name = "/vnb-help-" + std::to_string(getpid());
  const std::string saved = MachineName();
  setenv("PACKWATCH_VNB", name.c_str(), 1);
  const auto help = RunVnbctl({"--help"});
  const auto shortHelp = RunVnbctl({"-h"});
  // POSIX shared memory names appear under /dev/shm on Linux, so a file there means help created a
  // segment.
  const bool created = access(("/dev/shm" + name).c_str(), F_OK) == 0;
  setenv("PACKWATCH_VNB", saved.c_str(), 1);
  vnb::Segment::Remove(name);
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.err.empty()) << help.err;
  EXPECT_EQ(shortHelp.out, help.out);
  EXPECT_FALSE(created);
  // Goes over the profile and fault tables, so a newly added entry must also appear in the help
  // text.
  for (std::size_t i = 0; i < vnb::ProfileCount(); ++i)
    EXPECT_NE(help.out.find(vnb::ProfileAt(i).name), std::string::npos) << vnb::ProfileAt(i).name;
  for (std::size_t i = 0; i < vnb::FaultCount(); ++i)
    EXPECT_NE(help.out.find(vnb::FaultAt(i).name), std::string::npos) << vnb::FaultAt(i).name;
}

}  // namespace
}  // namespace vnbtest
