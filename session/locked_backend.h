// The EC lock: the accessor and the battery object are called from the refresh worker and from
// the user-interface thread. These decorators hold one lock, shared by both, for the duration
// of each call only, so a refresh never keeps the other thread out for longer than one value.
#pragma once

#include "battery/ibattery.h"
#include "hw/iec_basic.h"

#include <memory>
#include <mutex>
#include <utility>

namespace session {

class LockedEcBasic final : public hw::IEcBasic {
 public:
  LockedEcBasic(std::unique_ptr<hw::IEcBasic> inner, std::mutex& lock);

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

  // Runs f(accessor) under the lock.
  template <typename F>
  decltype(auto) Exclusive(F&& f) {
    std::lock_guard<std::mutex> guard(lock_);
    return std::forward<F>(f)(*inner_);
  }

 private:
  std::unique_ptr<hw::IEcBasic> inner_;
  std::mutex& lock_;
};

class LockedBattery final : public battery::IBattery {
 public:
  LockedBattery(std::unique_ptr<battery::IBattery> inner, std::mutex& lock);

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

  // Runs f(battery object) under the lock.
  template <typename F>
  decltype(auto) Exclusive(F&& f) {
    std::lock_guard<std::mutex> guard(lock_);
    return std::forward<F>(f)(*inner_);
  }

 private:
  std::unique_ptr<battery::IBattery> inner_;
  std::mutex& lock_;
};

}  // namespace session
