/*
 * Wraps the EC accessor and the battery object so that every call runs under two locks: first the
 * FifoMutex shared by both wrappers, then the system-wide named mutex through SystemEcLock::Scope.
 * The scope is destroyed before the guard, so the system-wide lock is released first. If Acquire
 * cannot get the system-wide lock, the wrapped object is not called. A call that returns a value
 * then returns its value-initialised result, and a void call does nothing. The layout and
 * addressing setters take only the in-process lock, because they change fields and touch no EC.
 */
#include "session/locked_backend.h"

#include "abi/named_lock_file.h"

#include <cstring>
#include <thread>

namespace session {

// A lock file that is not open counts as held with nothing locked, so Scope's destructor, which
// checks IsLocked, unlocks nothing. Otherwise Acquire tries once. If that fails, and no earlier
// bound ran out and abandon is not set, it tries again after each sleep of at least 1 ms until the
// deadline. With the default 5000 ms that is at most about 5000 tries.
bool SystemEcLock::Acquire() {
  if (!mutex_.IsOpen() || mutex_.TryLock()) return true;
  const auto abandoned = [this] { return abandon_ != nullptr && abandon_->load(); };
  // After a timeout, later calls make only the first try, so a refresh of many values spends one
  // bound rather than one per value.
  if (!timedOut_.load() && !abandoned()) {
    const auto deadline = contract::LockDeadline(wait_);
    while (std::chrono::steady_clock::now() < deadline && !abandoned()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (mutex_.TryLock()) return true;
    }
  }
  // This is reached both when the deadline passes and when abandon is set, so an abandoned wait
  // also leaves only single tries until ClearTimedOut().
  timedOut_.store(true);
  return false;
}

// Both locks for one call; a call that cannot have the system-wide lock answers as an EC that
// does not (value-initialised result) and does nothing.
#define PACKWATCH_EC_CALL(call)            \
  std::lock_guard<FifoMutex> guard(lock_); \
  SystemEcLock::Scope system(systemLock_); \
  if (!system.held()) return {};           \
  return inner_->call

// This is the void form: without the system-wide lock the call is skipped, and LockTimedOut() is
// then the only trace of it.
#define PACKWATCH_EC_VOID_CALL(call)       \
  std::lock_guard<FifoMutex> guard(lock_); \
  SystemEcLock::Scope system(systemLock_); \
  if (system.held()) inner_->call

// Copies the accessor's layout flag, project class and version text, so this object's public
// fields start equal to the accessor's. inner must not be null, because it is dereferenced here,
// and no lock is taken during the copy.
LockedEcBasic::LockedEcBasic(std::unique_ptr<hw::IEcBasic> inner, FifoMutex& lock,
                             std::chrono::milliseconds systemWait, const std::atomic<bool>* abandon)
    : inner_(std::move(inner)), lock_(lock), systemLock_(systemWait, abandon) {
  alternateMap = inner_->alternateMap;
  projectClass = inner_->projectClass;
  std::memcpy(versionText, inner_->versionText, sizeof versionText);
}

std::uint8_t LockedEcBasic::GetEcState() { PACKWATCH_EC_CALL(GetEcState()); }

std::uint16_t LockedEcBasic::GetChipId() { PACKWATCH_EC_CALL(GetChipId()); }

std::uint8_t LockedEcBasic::GetChipRevision() { PACKWATCH_EC_CALL(GetChipRevision()); }

// This cannot use the macro. On failure it writes an empty string into out when out is not null
// and returns out. On success it also returns out rather than the accessor's result.
char* LockedEcBasic::GetVersionString(char* out) {
  std::lock_guard<FifoMutex> guard(lock_);
  SystemEcLock::Scope system(systemLock_);
  if (!system.held()) {
    if (out != nullptr) out[0] = '\0';
    return out;
  }
  inner_->GetVersionString(out);
  // The copy is made after the call, under the same locks, so readers of this object see what the
  // accessor holds after its read.
  std::memcpy(versionText, inner_->versionText, sizeof versionText);
  projectClass = inner_->projectClass;
  return out;
}

std::uint8_t LockedEcBasic::ReadByte(std::uint16_t address) {
  PACKWATCH_EC_CALL(ReadByte(address));
}

void LockedEcBasic::WriteByte(std::uint16_t address, std::uint8_t value) {
  PACKWATCH_EC_VOID_CALL(WriteByte(address, value));
}

// Takes only the in-process lock, since no EC access happens. Holding lock_ keeps the flag from
// changing in the middle of the other thread's call.
void LockedEcBasic::SetAlternateMap(std::uint8_t value) {
  std::lock_guard<FifoMutex> guard(lock_);
  alternateMap = value;
  inner_->alternateMap = value;
}

// Takes the battery object's layout flag and address-table pointer. Only the pointer is copied, so
// both objects share one table.
LockedBattery::LockedBattery(std::unique_ptr<battery::IBattery> inner, FifoMutex& lock,
                             std::chrono::milliseconds systemWait, const std::atomic<bool>* abandon)
    : inner_(std::move(inner)), lock_(lock), systemLock_(systemWait, abandon) {
  alternateMap = inner_->alternateMap;
  addressTable = inner_->addressTable;
}

// Every slot: the same call on the battery object, under both locks.
#define PACKWATCH_LOCKED_CALL(call) PACKWATCH_EC_CALL(call)

std::uint8_t LockedBattery::GetPowerState() { PACKWATCH_LOCKED_CALL(GetPowerState()); }
std::uint8_t LockedBattery::GetBatteryState(std::uint8_t i) {
  PACKWATCH_LOCKED_CALL(GetBatteryState(i));
}
// Returns false when the system-wide lock was not held.
bool LockedBattery::RefreshBlock(std::uint8_t i) { PACKWATCH_LOCKED_CALL(RefreshBlock(i)); }
std::uint8_t LockedBattery::GetAcSourceFlag() { PACKWATCH_LOCKED_CALL(GetAcSourceFlag()); }
bool LockedBattery::IsAcPresent() { PACKWATCH_LOCKED_CALL(IsAcPresent()); }
bool LockedBattery::IsBatteryPresent(std::uint8_t i) { PACKWATCH_LOCKED_CALL(IsBatteryPresent(i)); }
bool LockedBattery::IsCharging(std::uint8_t i) { PACKWATCH_LOCKED_CALL(IsCharging(i)); }
std::uint16_t LockedBattery::GetBatteryMode(std::uint8_t i) {
  PACKWATCH_LOCKED_CALL(GetBatteryMode(i));
}
float LockedBattery::GetTemperature(std::uint8_t i) { PACKWATCH_LOCKED_CALL(GetTemperature(i)); }
std::uint16_t LockedBattery::GetVoltage(std::uint8_t i) { PACKWATCH_LOCKED_CALL(GetVoltage(i)); }
std::int16_t LockedBattery::GetCurrent(std::uint8_t i) { PACKWATCH_LOCKED_CALL(GetCurrent(i)); }
std::int16_t LockedBattery::GetAverageCurrent(std::uint8_t i) {
  PACKWATCH_LOCKED_CALL(GetAverageCurrent(i));
}
std::uint8_t LockedBattery::GetMaxError(std::uint8_t i) { PACKWATCH_LOCKED_CALL(GetMaxError(i)); }
std::uint8_t LockedBattery::GetRelativeStateOfCharge(std::uint8_t i) {
  PACKWATCH_LOCKED_CALL(GetRelativeStateOfCharge(i));
}
std::uint8_t LockedBattery::GetAbsoluteStateOfCharge(std::uint8_t i) {
  PACKWATCH_LOCKED_CALL(GetAbsoluteStateOfCharge(i));
}
std::uint16_t LockedBattery::GetRemainingCapacity(std::uint8_t i) {
  PACKWATCH_LOCKED_CALL(GetRemainingCapacity(i));
}
std::uint16_t LockedBattery::GetFullChargeCapacity(std::uint8_t i) {
  PACKWATCH_LOCKED_CALL(GetFullChargeCapacity(i));
}
std::uint16_t LockedBattery::GetRunTimeToEmpty(std::uint8_t i) {
  PACKWATCH_LOCKED_CALL(GetRunTimeToEmpty(i));
}
std::uint16_t LockedBattery::GetChargingCurrent(std::uint8_t i) {
  PACKWATCH_LOCKED_CALL(GetChargingCurrent(i));
}
std::uint16_t LockedBattery::GetChargingVoltage(std::uint8_t i) {
  PACKWATCH_LOCKED_CALL(GetChargingVoltage(i));
}
std::uint16_t LockedBattery::GetBatteryStatus(std::uint8_t i) {
  PACKWATCH_LOCKED_CALL(GetBatteryStatus(i));
}
std::uint16_t LockedBattery::GetCycleCount(std::uint8_t i) {
  PACKWATCH_LOCKED_CALL(GetCycleCount(i));
}
std::uint16_t LockedBattery::GetDesignCapacity(std::uint8_t i) {
  PACKWATCH_LOCKED_CALL(GetDesignCapacity(i));
}
std::uint16_t LockedBattery::GetDesignVoltage(std::uint8_t i) {
  PACKWATCH_LOCKED_CALL(GetDesignVoltage(i));
}
std::uint16_t LockedBattery::GetSerialNumber(std::uint8_t i) {
  PACKWATCH_LOCKED_CALL(GetSerialNumber(i));
}
// Returns a null pointer when the system-wide lock was not held and leaves buffer untouched,
// unlike GetVersionString, which clears its buffer.
wchar_t* LockedBattery::GetManufacturerName(std::uint8_t i, wchar_t* buffer) {
  PACKWATCH_LOCKED_CALL(GetManufacturerName(i, buffer));
}
wchar_t* LockedBattery::GetDeviceName(std::uint8_t i, wchar_t* buffer) {
  PACKWATCH_LOCKED_CALL(GetDeviceName(i, buffer));
}
wchar_t* LockedBattery::GetDeviceChemistry(std::uint8_t i, wchar_t* buffer) {
  PACKWATCH_LOCKED_CALL(GetDeviceChemistry(i, buffer));
}
std::uint16_t LockedBattery::GetSeriesCells(std::uint8_t i) {
  PACKWATCH_LOCKED_CALL(GetSeriesCells(i));
}
std::uint16_t LockedBattery::GetParallelCells(std::uint8_t i) {
  PACKWATCH_LOCKED_CALL(GetParallelCells(i));
}
float LockedBattery::GetVeryLowVoltage(std::uint8_t i) {
  PACKWATCH_LOCKED_CALL(GetVeryLowVoltage(i));
}
std::uint16_t LockedBattery::GetThrottleTemperature(std::uint8_t i) {
  PACKWATCH_LOCKED_CALL(GetThrottleTemperature(i));
}
float LockedBattery::GetThrottleCurrentLimit(std::uint8_t i) {
  PACKWATCH_LOCKED_CALL(GetThrottleCurrentLimit(i));
}
std::uint16_t LockedBattery::GetCellVoltage(std::uint8_t i, std::uint8_t cell) {
  PACKWATCH_LOCKED_CALL(GetCellVoltage(i, cell));
}
std::uint16_t LockedBattery::GetThrottleOnCurrent(std::uint8_t i) {
  PACKWATCH_LOCKED_CALL(GetThrottleOnCurrent(i));
}
std::uint16_t LockedBattery::GetThrottleOffCurrent(std::uint8_t i) {
  PACKWATCH_LOCKED_CALL(GetThrottleOffCurrent(i));
}
// Like WriteByte, this is dropped when the system-wide lock is not held.
void LockedBattery::SetThrottleOnCurrent(std::uint8_t i, std::uint16_t value) {
  PACKWATCH_EC_VOID_CALL(SetThrottleOnCurrent(i, value));
}
void LockedBattery::SetThrottleOffCurrent(std::uint8_t i, std::uint16_t value) {
  PACKWATCH_EC_VOID_CALL(SetThrottleOffCurrent(i, value));
}
std::uint16_t LockedBattery::GetS3Voltage() { PACKWATCH_LOCKED_CALL(GetS3Voltage()); }
std::uint16_t LockedBattery::GetS3Current() { PACKWATCH_LOCKED_CALL(GetS3Current()); }
std::uint16_t LockedBattery::GetD3Voltage() { PACKWATCH_LOCKED_CALL(GetD3Voltage()); }
std::uint16_t LockedBattery::GetD3Current() { PACKWATCH_LOCKED_CALL(GetD3Current()); }

#undef PACKWATCH_LOCKED_CALL
#undef PACKWATCH_EC_VOID_CALL
#undef PACKWATCH_EC_CALL

// Changes the flag and the table in one hold of lock_, on this object and on the battery object,
// so no call from the other thread sees the new flag with the old table.
void LockedBattery::SetAddressing(std::uint8_t alternateMapValue,
                                  const battery::BatteryAddressRecord* table) {
  std::lock_guard<FifoMutex> guard(lock_);
  alternateMap = alternateMapValue;
  addressTable = table;
  inner_->alternateMap = alternateMapValue;
  inner_->addressTable = table;
}

}  // namespace session
