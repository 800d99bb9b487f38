// The EC lock: calls into the accessor and the battery object from two threads never overlap,
// a call waits while another process holds the system-wide EC lock (and fails as an unanswered
// one past the bound), and the layout settings reach the wrapped objects.
#include "session/locked_backend.h"

#include "battery/battery_address_table.h"
#include "battery/battery_i2c_func.h"
#include "hw/ec_basic_i2c.h"
#include "os/named_object.h"
#include "tests/support/scoped_folders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace {

// Counts calls that found another call still inside.
struct OverlapProbe {
  void Enter() {
    calls.fetch_add(1);
    if (inside.fetch_add(1) != 0) overlaps.fetch_add(1);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    inside.fetch_sub(1);
  }
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  std::atomic<int> calls{0};
  std::atomic<int> callsBeforeLastEcRead{0};  // calls that had entered when ReadByte entered
};

class ProbeBattery final : public battery::BatteryI2CFunc {
 public:
  explicit ProbeBattery(OverlapProbe& probe) : probe_(probe) {}
  std::uint16_t GetVoltage(std::uint8_t) override {
    probe_.Enter();
    return 11000;
  }
  std::uint16_t GetS3Voltage() override {
    probe_.Enter();
    return 12000;
  }

 private:
  OverlapProbe& probe_;
};

class ProbeEc final : public hw::EcBasicI2c {
 public:
  explicit ProbeEc(OverlapProbe& probe) : probe_(probe) {}
  std::uint8_t ReadByte(std::uint16_t) override {
    probe_.callsBeforeLastEcRead.store(probe_.calls.load());
    probe_.Enter();
    return 0x5A;
  }
  void WriteByte(std::uint16_t, std::uint8_t) override { probe_.Enter(); }

 private:
  OverlapProbe& probe_;
};

// Lock files of this test only.
class SystemEcLockTest : public ::testing::Test {
 protected:
  testing_support::TempFolder runtime_;
  testing_support::ScopedEnv runtimeEnv_{"XDG_RUNTIME_DIR", runtime_.path().c_str()};
};

TEST_F(SystemEcLockTest, CallWaitsWhileAnotherHolderHasTheEcAndRunsOnceItIsReleased) {
  OverlapProbe probe;
  session::FifoMutex ecLock;
  session::LockedEcBasic ec(std::make_unique<ProbeEc>(probe), ecLock);
  session::LockedBattery pack(std::make_unique<ProbeBattery>(probe), ecLock);
  // Another process's call, as far as the lock file can tell (a second open excludes us too).
  os::NamedMutex elsewhere(session::kSystemEcLockName);
  ASSERT_TRUE(elsewhere.TryLock());
  auto read = std::async(std::launch::async, [&] { return ec.ReadByte(0x700); });
  EXPECT_EQ(read.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  EXPECT_EQ(probe.calls.load(), 0);
  elsewhere.Unlock();
  EXPECT_EQ(read.get(), 0x5A);

  // Between calls the lock is free for the other process again.
  EXPECT_EQ(pack.GetVoltage(0), 11000);
  EXPECT_TRUE(elsewhere.TryLock());
  elsewhere.Unlock();
}

TEST_F(SystemEcLockTest, CallThatCannotHaveTheEcInTimeFailsAsAnUnansweredOne) {
  OverlapProbe probe;
  session::FifoMutex ecLock;
  constexpr std::chrono::milliseconds kWait{50};
  session::LockedEcBasic ec(std::make_unique<ProbeEc>(probe), ecLock, kWait);
  session::LockedBattery pack(std::make_unique<ProbeBattery>(probe), ecLock, kWait);
  os::NamedMutex elsewhere(session::kSystemEcLockName);
  ASSERT_TRUE(elsewhere.TryLock());
  EXPECT_EQ(ec.ReadByte(0x700), 0);
  ec.WriteByte(0x700, 1);
  EXPECT_EQ(pack.GetVoltage(0), 0);
  char version[32] = "stale";
  EXPECT_STREQ(ec.GetVersionString(version), "");
  EXPECT_EQ(probe.calls.load(), 0);
  // Nothing stays taken in this process: the in-process lock is free for the next call.
  elsewhere.Unlock();
  EXPECT_EQ(ec.ReadByte(0x700), 0x5A);
}

TEST(LockedBackend, CallsFromTwoThreadsThroughEitherObjectNeverOverlap) {
  OverlapProbe probe;
  session::FifoMutex ecLock;
  session::LockedBattery pack(std::make_unique<ProbeBattery>(probe), ecLock);
  session::LockedEcBasic ec(std::make_unique<ProbeEc>(probe), ecLock);
  constexpr int kCalls = 150;
  std::thread worker([&] {
    for (int i = 0; i < kCalls; ++i) EXPECT_EQ(pack.GetVoltage(0), 11000);
  });
  for (int i = 0; i < kCalls; ++i) {
    EXPECT_EQ(ec.ReadByte(0x2000), 0x5A);
    EXPECT_EQ(pack.GetS3Voltage(), 12000);
  }
  worker.join();
  EXPECT_EQ(probe.overlaps.load(), 0);
}

// The refresh worker makes one call after another; a call from the user-interface thread must
// wait for the call in progress only, not for the worker to run out of calls.
TEST(LockedBackend, CallFromTheOtherThreadWaitsForTheCurrentCallOnlyNotForABusyOne) {
  OverlapProbe probe;
  session::FifoMutex ecLock;
  session::LockedBattery pack(std::make_unique<ProbeBattery>(probe), ecLock);
  session::LockedEcBasic ec(std::make_unique<ProbeEc>(probe), ecLock);
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    while (!stop.load()) pack.GetVoltage(0);
  });
  // Each round: the worker is busy, the other thread asks for one call. Counted are the worker's
  // calls that began after the request and before it.
  int mostOvertaken = 0;
  for (int round = 0; round < 20; ++round) {
    while (probe.calls.load() < (round + 1) * 4) std::this_thread::yield();
    const int before = probe.calls.load();
    EXPECT_EQ(ec.ReadByte(0x2000), 0x5A);
    // Between the count and the request the worker may still start a call that already held
    // the lock, and queue one more (two); more means it ran ahead of a waiting call.
    mostOvertaken = std::max(mostOvertaken, probe.callsBeforeLastEcRead.load() - before);
  }
  stop.store(true);
  worker.join();
  EXPECT_LE(mostOvertaken, 2);
  EXPECT_EQ(probe.overlaps.load(), 0);
}

TEST(LockedBackend, LayoutSettingsReachTheWrappedObjects) {
  session::FifoMutex ecLock;
  auto inner = std::make_unique<battery::BatteryI2CFunc>();
  battery::BatteryI2CFunc* innerBattery = inner.get();
  session::LockedBattery pack(std::move(inner), ecLock);
  pack.SetAddressing(1, battery::kAddressTableC);
  EXPECT_EQ(innerBattery->alternateMap, 1);
  EXPECT_EQ(innerBattery->addressTable, battery::kAddressTableC);
  EXPECT_EQ(pack.addressTable, battery::kAddressTableC);

  session::LockedEcBasic ec(std::make_unique<hw::EcBasicI2c>(), ecLock);
  ec.SetAlternateMap(1);
  EXPECT_EQ(ec.Exclusive([](hw::IEcBasic& accessor) { return accessor.alternateMap; }), 1);
}

}  // namespace
