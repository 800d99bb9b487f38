// One machine for every process: the segment is created once, other processes attach to it,
// and a process that dies holding the lock does not wedge the others.
#include "tests/support/child_process.h"
#include "tests/support/vnbctl.h"
#include "vnb_test_support.h"

#include "vnb/machine/segment.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>
#include <thread>
#include <vector>

namespace vnbtest {
namespace {

using MachineSharing = VnbTest;

constexpr std::uint16_t kMarkAddress = 0x0730;

// A segment sized for a machine whose creator died before flagging it set up.
void CreateHalfMadeSegment(const std::string& name) {
  const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, sizeof(vnb::MachineState)), 0);  // sized, never flagged initialised
  close(fd);
}

// Starts `children` processes at once, each opening the machine `name`, checking it with
// `seesAGoodMachine` and adding one to the mark byte; then checks that every child succeeded
// and that all the marks landed in one machine.
void EveryChildMarksOneMachine(const std::string& name, int children,
                               bool (*seesAGoodMachine)(vnb::MachineState&)) {
  std::vector<testing_support::ChildProcess> processes;
  for (int i = 0; i < children; ++i) {
    processes.emplace_back([&] {
      std::unique_ptr<vnb::Machine> machine = vnb::Machine::Open(name, nullptr);
      if (!machine) return 1;
      vnb::Session session(*machine);
      if (!seesAGoodMachine(session.state())) return 2;
      ++session.state().ecRam[kMarkAddress];
      return 0;
    });
    ASSERT_TRUE(processes.back().started());
  }
  for (testing_support::ChildProcess& child : processes) EXPECT_EQ(child.Wait(), 0);
  std::unique_ptr<vnb::Machine> machine = vnb::Machine::Open(name, nullptr);
  ASSERT_TRUE(machine);
  EXPECT_EQ(machine->segment().state().ecRam[kMarkAddress], children);
}

TEST_F(MachineSharing, AByteWrittenByOneProcessIsReadByAnother) {
  WriteEc(0x0720, 0x4B);
  const auto read = testing_support::RunVnbctl({"ec", "read", "0x0720"});
  ASSERT_EQ(read.status, 0);
  EXPECT_EQ(read.out, "0x0720: 0x4B\n");
  ASSERT_EQ(testing_support::RunVnbctl({"ec", "write", "721", "c3"}).status, 0);
  EXPECT_EQ(ReadEc(0x0721), 0xC3);
}

TEST_F(MachineSharing, ProcessKilledWhileHoldingTheLockDoesNotWedgeTheNext) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  testing_support::ChildProcess child([&] {
    std::unique_ptr<vnb::Machine> own = vnb::Machine::Open(MachineName(), nullptr);
    if (!own) return 2;
    own->segment().Lock();
    own->segment().state().ecRam[0x0722] = 0x99;  // mid-update when it dies
    const char byte = 1;
    if (write(ready[1], &byte, 1) != 1) return 3;
    raise(SIGKILL);
    return 4;
  });
  ASSERT_TRUE(child.started());
  close(ready[1]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  ASSERT_EQ(child.Wait(), -1);
  ASSERT_EQ(child.signal(), SIGKILL);
  // The next caller recovers the lock and finds the state as the dead holder left it.
  EXPECT_EQ(ReadEc(0x0722), 0x99);
  WriteEc(0x0722, 0x11);
  EXPECT_EQ(ReadEc(0x0722), 0x11);
  const auto read = testing_support::RunVnbctl({"ec", "read", "722"});
  EXPECT_EQ(read.status, 0);
  EXPECT_EQ(read.out, "0x0722: 0x11\n");
}

TEST_F(MachineSharing, ThreadsCallingAtOnceEachSeeTheirOwnBytes) {
  // The refresh thread runs SMBus sequences while the user-interface thread reads EC RAM.
  std::thread smbus([] {
    for (int i = 0; i < 300; ++i) EXPECT_EQ(SmbusWord(0x18), 4400);
  });
  std::thread ram([] {
    for (int i = 0; i < 3000; ++i) {
      WriteEc(0x0760, static_cast<std::uint8_t>(i));
      EXPECT_EQ(ReadEc(0x0760), static_cast<std::uint8_t>(i));
    }
  });
  smbus.join();
  ram.join();
}

TEST(MachineSegment, LibraryWithoutAMachineAnswersHarmlessly) {
  const int exitCode = testing_support::RunInChild([] {
    // A fresh instance of the library in a process whose machine name cannot be used.
    setenv("PACKWATCH_VNB", "no/such/machine", 1);
    const std::string copy = "/tmp/vnb-brantel-nomachine-" + std::to_string(getpid()) + ".dll";
    std::error_code failed;
    if (!std::filesystem::copy_file(BinPath("Brantel.dll"), copy, failed)) return 10;
    int code = 0;
    {
      Library library(copy);
      if (!library.loaded()) return 11;
      auto load = reinterpret_cast<EcLoadDriverFn>(library.Symbol("LoadECDriver"));
      auto read = reinterpret_cast<EcMemFn>(library.Symbol("ECMem3r"));
      EcMemBlock block{};
      block.address = 0x0380;
      read(&block);
      if (load() != 0) code = 12;
      if (block.data != 0xFF) code = 13;
    }
    std::remove(copy.c_str());
    return code;
  });
  EXPECT_EQ(exitCode, 0);
}

TEST(MachineSegment, ProcessesRacingToCreateAMachineAllGetTheSameOne) {
  const std::string name = "/vnb-race-" + std::to_string(getpid());
  vnb::Segment::Remove(name);
  // Each child sees the default profile set up completely, then leaves its mark.
  EveryChildMarksOneMachine(name, 4, [](vnb::MachineState& state) {
    return state.config.profile == vnb::kDefaultProfile && state.ecRam[0x2000] == 0x85;
  });
  vnb::Segment::Remove(name);
}

TEST(MachineSegment, SegmentOfAnotherLayoutIsReplaced) {
  const std::string name = "/vnb-stale-" + std::to_string(getpid());
  vnb::Segment::Remove(name);
  const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, 4096), 0);  // an older, smaller machine
  close(fd);
  std::string error;
  std::unique_ptr<vnb::Machine> machine = vnb::Machine::Open(name, &error);
  ASSERT_TRUE(machine) << error;
  EXPECT_EQ(machine->segment().state().header.layoutVersion, vnb::kLayoutVersion);
  EXPECT_EQ(machine->segment().state().config.profile, vnb::kDefaultProfile);
  vnb::Segment::Remove(name);
}

TEST(MachineSegment, SegmentWhoseCreatorDiedBeforeSettingItUpIsReplaced) {
  const std::string name = "/vnb-halfmade-" + std::to_string(getpid());
  vnb::Segment::Remove(name);
  CreateHalfMadeSegment(name);
  std::string error;
  std::unique_ptr<vnb::Machine> machine = vnb::Machine::Open(name, &error);  // waits, bounded
  ASSERT_TRUE(machine) << error;
  EXPECT_EQ(machine->segment().state().header.initialised.load(), vnb::kInitialisedMagic);
  EXPECT_EQ(machine->segment().state().ecRam[0x2000], 0x85);
  vnb::Segment::Remove(name);
}

TEST(MachineSegment, ProcessesReplacingAHalfMadeSegmentTogetherEndOnOneMachine) {
  // Every waiter gives up on the dead creator at about the same moment; only one of them may
  // remove it, or one replaces the machine another has just made.
  const std::string name = "/vnb-halfrace-" + std::to_string(getpid());
  vnb::Segment::Remove(name);
  CreateHalfMadeSegment(name);
  EveryChildMarksOneMachine(name, 4, [](vnb::MachineState&) { return true; });
  vnb::Segment::Remove(name);
}

TEST(MachineSegment, NamesComeFromTheEnvironment) {
  EXPECT_EQ(vnb::Segment::NameFromEnvironment(), MachineName());
  EXPECT_TRUE(vnb::Segment::IsValidName("/abc"));
  EXPECT_FALSE(vnb::Segment::IsValidName("/a/b"));
  EXPECT_FALSE(vnb::Segment::IsValidName("/"));
  std::string error;
  EXPECT_FALSE(vnb::Machine::Open("/bad/name", &error));
  EXPECT_NE(error.find("invalid"), std::string::npos);
}

}  // namespace
}  // namespace vnbtest
