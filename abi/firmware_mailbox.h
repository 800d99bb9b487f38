// The firmware's SMI mailbox: how the program finds it, the 32-byte command block it fills,
// and the function numbers of the two command classes. The EC library's port and memory
// exports (abi/ec_library.h) carry every step.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mailbox {

// Finding the area: the upper CMOS bank behind these index/data ports holds, at
// kCmosTablePointer, the physical address of a firmware table; the table holds, at
// kTableAreaPointer, the physical address of the area, which begins with kAreaSignature.
inline constexpr std::uint16_t kCmosIndexPort = 0x72;
inline constexpr std::uint16_t kCmosDataPort = 0x73;
inline constexpr std::size_t kCmosTablePointer = 0x43;
inline constexpr std::uint32_t kTableAreaPointer = 0xDC;
inline constexpr char kAreaSignature[] = "$ECMA$";
inline constexpr std::size_t kAreaSignatureLength = sizeof kAreaSignature - 1;
inline constexpr std::uint32_t kAreaSize = 0x200;
inline constexpr std::uint32_t kBlockOffset = 8;  // the command block's place in the area

// Writing kSmiRun to the software SMI port runs the block; the firmware has finished when the
// write returns.
inline constexpr std::uint16_t kSmiPort = 0xB2;
inline constexpr std::uint8_t kSmiRun = 0xAA;

// The command block: little-endian words at even offsets.
inline constexpr std::size_t kBlockSize = 32;
inline constexpr std::size_t kHeaderOffset = 0;
inline constexpr std::uint16_t kHeader = 0x0001;
inline constexpr std::size_t kClassOffset = 2;
inline constexpr std::size_t kFunctionOffset = 8;
inline constexpr std::size_t kBatteryOffset = 10;    // byte: battery index
inline constexpr std::size_t kDirectionOffset = 11;  // byte: kGet or kSet
inline constexpr std::size_t kArgumentOffset = 16;
inline constexpr std::size_t kResultOffset = 24;  // a result may run past the block
inline constexpr std::size_t kNameResultLength = 10;

inline constexpr std::uint8_t kGet = 1;
inline constexpr std::uint8_t kSet = 0;

inline constexpr std::uint16_t kClassEc = 0x0010;
inline constexpr std::uint16_t kClassBattery = 0x0012;

// Functions of kClassEc.
namespace ec_function {
enum : std::uint16_t {
  kReady = 1,         // byte: 1 once the EC is ready
  kChipId = 2,        // high byte first
  kChipRevision = 3,  // byte
  kVersion = 4,       // text
};
}  // namespace ec_function

// Functions of kClassBattery: words unless marked. kPowerState ignores the battery index;
// kCellVoltage takes the cell as its argument, kThrottleOn/kThrottleOff take the set-point
// when set.
namespace battery_function {
enum : std::uint16_t {
  kPowerState = 0x02,    // byte
  kBatteryState = 0x03,  // byte
  kMode = 0x10,
  kTemperature = 0x11,  // tenths of a degree Celsius
  kVoltage = 0x12,
  kCurrent = 0x13,
  kAverageCurrent = 0x14,
  kMaxError = 0x15,  // byte
  kRsoc = 0x16,      // byte
  kAsoc = 0x17,      // byte
  kRemaining = 0x18,
  kFullCharge = 0x19,
  kRunTimeToEmpty = 0x1A,
  kChargingCurrent = 0x1B,
  kChargingVoltage = 0x1C,
  kStatus = 0x1D,
  kCycleCount = 0x1E,
  kDesignCapacity = 0x1F,
  kDesignVoltage = 0x20,
  kSerialNumber = 0x21,
  kManufacturerName = 0x22,  // ten characters
  kDeviceName = 0x23,        // seven characters
  kChemistry = 0x24,         // four characters
  kThrottleCurrent = 0x30,
  kThrottleTemperature = 0x31,
  kVeryLow = 0x32,     // hundredths of a volt
  kPackConfig = 0x33,  // byte: series cells in the high nibble, parallel in the low
  kCellVoltage = 0x34,
  kThrottleOn = 0x40,
  kThrottleOff = 0x41,
};
}  // namespace battery_function

}  // namespace mailbox
