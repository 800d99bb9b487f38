// What became of each reading of a refresh. Windows on the maker's paths keep showing the numbers
// the battery interface returned; scripts, the exporter and the host's panels need to know
// whether a number was really read, so a value that could not be read is never shown as one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace interp {

enum class ReadingState : std::uint8_t {
  kOk,           // read this refresh
  kAbsent,       // no pack in the bay
  kUnreadable,   // the read failed (the reason is in ReadingStates::errors)
  kNotProvided,  // the way to the battery has no such value
};

// "ok", "absent", "unreadable", "not_provided": the names scripts see.
std::string_view ReadingStateName(ReadingState state);

// Every value of a battery record that comes from the battery, in record order.
enum class BatteryField : std::uint8_t {
  kManufacturerName,
  kDeviceChemistry,
  kDeviceName,
  kPackConfig,
  kBatteryMode,
  kTemperature,
  kVoltage,
  kCurrent,
  kAverageCurrent,
  kMaxError,
  kRelativeStateOfCharge,
  kAbsoluteStateOfCharge,
  kRemainingCapacity,
  kFullChargeCapacity,
  kRunTimeToEmpty,
  kChargingCurrent,
  kChargingVoltage,
  kBatteryStatus,
  kCycleCount,
  kDesignCapacity,
  kDesignVoltage,
  kSerialNumber,
  kLifeCapacity,
  kCellVoltage1,
  kCellVoltage2,
  kCellVoltage3,
  kCellVoltage4,
  kThrottleCurrentLimit,
  kThrottleTemperature,
  kVeryLowVoltage,
  kCharging,
  kAcPresent,
  kCount,
};
inline constexpr std::size_t kBatteryFieldCount = static_cast<std::size_t>(BatteryField::kCount);

// The states of one battery's readings. `pack` says what became of the battery as a whole: ok
// (present and read), absent, or unreadable (the presence or block read itself failed). A field
// is only as good as its pack: Of() answers the pack's state unless the pack is ok.
struct ReadingStates {
  ReadingState pack = ReadingState::kAbsent;
  std::array<ReadingState, kBatteryFieldCount> fields{};  // all kOk
  std::vector<std::string> errors;                        // one line per failed read

  ReadingState Of(BatteryField field) const {
    return pack != ReadingState::kOk ? pack : fields[static_cast<std::size_t>(field)];
  }
  bool IsOk(BatteryField field) const { return Of(field) == ReadingState::kOk; }
  void Set(BatteryField field, ReadingState state) {
    fields[static_cast<std::size_t>(field)] = state;
  }
  // Marks `field` unreadable and records why (each reason once).
  void Fail(BatteryField field, std::string reason);
  // A pack found present and read: every field ok, no errors.
  void MarkRead();
  // No pack: every field absent, no errors.
  void MarkAbsent();
  // The pack could not be read at all.
  void MarkUnreadable(std::string reason);
};

}  // namespace interp
