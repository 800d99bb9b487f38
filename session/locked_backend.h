// The EC lock: the accessor and the battery object are called from the refresh worker and from
// the user-interface thread. These decorators hold one lock, shared by both, for the duration
// of each call only, and the lock goes to the threads in the order they asked (FifoMutex), so a
// refresh never keeps the other thread out for longer than one value.
// Around each call they also take the system-wide EC lock, so another process on the same EC
// (the program and packwatch-cli) never runs inside one of our transactions: an EC SMBus read
// is several EC accesses, and a foreign start in between would hand us the other's answer.
#pragma once

#include "battery/ibattery.h"
#include "hw/iec_basic.h"
#include "os/named_object.h"
#include "session/fifo_mutex.h"
#include "session/machine.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

namespace session {

// The lock of the user's default virtual machine; a named machine has its own
// (VirtualEcLockName()), so two machines never wait for each other.
inline constexpr std::string_view kSystemEcLockName = "PackwatchEcLock";
// A call waits at most this long for another process's call; one call takes milliseconds, so
// only a process stopped inside a call runs into it. The call then fails as an EC that does
// not answer (0, false, an empty text; a write is dropped).
inline constexpr std::chrono::milliseconds kSystemEcLockWait{5000};

// The system-wide part of the EC lock, taken after the in-process mutex and released before it.
// A lock file that cannot be opened leaves only the in-process lock.
// A wait that runs out means the EC is busy in another process. From then on the lock is only
// tried, never waited for, until ClearTimedOut(): a refresh that met a busy EC ends within one
// bound instead of one bound per value. A wait also ends as soon as `abandon` is set (shutdown).
class SystemEcLock {
 public:
  explicit SystemEcLock(std::chrono::milliseconds wait, const std::atomic<bool>* abandon = nullptr)
      : mutex_(VirtualEcLockName()), wait_(wait), abandon_(abandon) {}

  class Scope {
   public:
    explicit Scope(SystemEcLock& lock) : lock_(lock) { held_ = lock_.Acquire(); }
    ~Scope() {
      if (lock_.mutex_.IsLocked()) lock_.mutex_.Unlock();
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    // False when another process kept the EC past the bound.
    bool held() const { return held_; }

   private:
    SystemEcLock& lock_;
    bool held_ = false;
  };

  bool TimedOut() const { return timedOut_.load(); }
  void ClearTimedOut() { timedOut_.store(false); }

 private:
  bool Acquire();

  os::NamedMutex mutex_;
  std::chrono::milliseconds wait_;
  const std::atomic<bool>* abandon_;
  std::atomic<bool> timedOut_{false};
};

class LockedEcBasic final : public hw::IEcBasic {
 public:
  LockedEcBasic(std::unique_ptr<hw::IEcBasic> inner, FifoMutex& lock,
                std::chrono::milliseconds systemWait = kSystemEcLockWait,
                const std::atomic<bool>* abandon = nullptr);

  std::uint8_t GetEcState() override;
  std::uint16_t GetChipId() override;
  std::uint8_t GetChipRevision() override;
  // Also mirrors the accessor's versionText and projectClass into this object, so that
  // GetProjectClass() and readers of versionText see what the accessor read.
  char* GetVersionString(char* out) override;
  std::uint8_t ReadByte(std::uint16_t address) override;
  void WriteByte(std::uint16_t address, std::uint8_t value) override;

  // Sets the layout flag on this object and on the accessor.
  void SetAlternateMap(std::uint8_t value);

  // A call found the EC busy in another process since the last ClearLockTimeout().
  bool LockTimedOut() const { return systemLock_.TimedOut(); }
  void ClearLockTimeout() { systemLock_.ClearTimedOut(); }

  // Runs f(accessor) under the lock (the system-wide part as far as it could be taken).
  template <typename F>
  decltype(auto) Exclusive(F&& f) {
    std::lock_guard<FifoMutex> guard(lock_);
    SystemEcLock::Scope system(systemLock_);
    return std::forward<F>(f)(*inner_);
  }

 private:
  std::unique_ptr<hw::IEcBasic> inner_;
  FifoMutex& lock_;
  SystemEcLock systemLock_;  // used only while lock_ is held
};

class LockedBattery final : public battery::IBattery {
 public:
  LockedBattery(std::unique_ptr<battery::IBattery> inner, FifoMutex& lock,
                std::chrono::milliseconds systemWait = kSystemEcLockWait,
                const std::atomic<bool>* abandon = nullptr);

  std::uint8_t GetPowerState() override;
  std::uint8_t GetBatteryState(std::uint8_t index) override;
  bool RefreshBlock(std::uint8_t index) override;
  std::uint8_t GetAcSourceFlag() override;
  bool IsAcPresent() override;
  bool IsBatteryPresent(std::uint8_t index) override;
  bool IsCharging(std::uint8_t index) override;
  std::uint16_t GetBatteryMode(std::uint8_t index) override;
  float GetTemperature(std::uint8_t index) override;
  std::uint16_t GetVoltage(std::uint8_t index) override;
  std::int16_t GetCurrent(std::uint8_t index) override;
  std::int16_t GetAverageCurrent(std::uint8_t index) override;
  std::uint8_t GetMaxError(std::uint8_t index) override;
  std::uint8_t GetRelativeStateOfCharge(std::uint8_t index) override;
  std::uint8_t GetAbsoluteStateOfCharge(std::uint8_t index) override;
  std::uint16_t GetRemainingCapacity(std::uint8_t index) override;
  std::uint16_t GetFullChargeCapacity(std::uint8_t index) override;
  std::uint16_t GetRunTimeToEmpty(std::uint8_t index) override;
  std::uint16_t GetChargingCurrent(std::uint8_t index) override;
  std::uint16_t GetChargingVoltage(std::uint8_t index) override;
  std::uint16_t GetBatteryStatus(std::uint8_t index) override;
  std::uint16_t GetCycleCount(std::uint8_t index) override;
  std::uint16_t GetDesignCapacity(std::uint8_t index) override;
  std::uint16_t GetDesignVoltage(std::uint8_t index) override;
  std::uint16_t GetSerialNumber(std::uint8_t index) override;
  wchar_t* GetManufacturerName(std::uint8_t index, wchar_t* buffer) override;
  wchar_t* GetDeviceName(std::uint8_t index, wchar_t* buffer) override;
  wchar_t* GetDeviceChemistry(std::uint8_t index, wchar_t* buffer) override;
  std::uint16_t GetSeriesCells(std::uint8_t index) override;
  std::uint16_t GetParallelCells(std::uint8_t index) override;
  float GetVeryLowVoltage(std::uint8_t index) override;
  std::uint16_t GetThrottleTemperature(std::uint8_t index) override;
  float GetThrottleCurrentLimit(std::uint8_t index) override;
  std::uint16_t GetCellVoltage(std::uint8_t index, std::uint8_t cell) override;
  std::uint16_t GetThrottleOnCurrent(std::uint8_t index) override;
  std::uint16_t GetThrottleOffCurrent(std::uint8_t index) override;
  void SetThrottleOnCurrent(std::uint8_t index, std::uint16_t value) override;
  void SetThrottleOffCurrent(std::uint8_t index, std::uint16_t value) override;
  std::uint16_t GetS3Voltage() override;
  std::uint16_t GetS3Current() override;
  std::uint16_t GetD3Voltage() override;
  std::uint16_t GetD3Current() override;

  // Sets the layout flag and the address table on this object and on the battery object.
  void SetAddressing(std::uint8_t alternateMapValue, const battery::BatteryAddressRecord* table);

  // A call found the EC busy in another process since the last ClearLockTimeout().
  bool LockTimedOut() const { return systemLock_.TimedOut(); }
  void ClearLockTimeout() { systemLock_.ClearTimedOut(); }

  // Runs f(battery object) under the lock (the system-wide part as far as it could be taken).
  template <typename F>
  decltype(auto) Exclusive(F&& f) {
    std::lock_guard<FifoMutex> guard(lock_);
    SystemEcLock::Scope system(systemLock_);
    return std::forward<F>(f)(*inner_);
  }

 private:
  std::unique_ptr<battery::IBattery> inner_;
  FifoMutex& lock_;
  SystemEcLock systemLock_;  // used only while lock_ is held
};

}  // namespace session
