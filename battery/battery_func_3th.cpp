/*
 * Reads battery values for up to two batteries, mostly from EC RAM at addresses taken from
 * `addressTable`, and falls back to Smart Battery commands over SMBus for values the table does
 * not give. An SMBus read goes one of two ways, chosen by the record's selector word. Selector 0
 * drives the EC's own SMBus controller through extended commands: register writes, a start, a
 * pause and, on the alternate map, a wait on the busy byte. Any other selector hands the read to
 * `acpiWrapper`. Throttle and low-voltage limits are decoded from characters of the cached
 * manufacturer name through small key tables. Battery indexes above 1 are clamped to 1.
 */
#include "battery/battery_func_3th.h"

#include "abi/ec_library.h"
#include "abi/smbus.h"
#include "hw/ec_calls.h"

#include <cstring>

namespace battery {
namespace {

// Size of the byte buffer for block reads; `EcSmbusReadBlock` stores at most this many bytes
// whatever count the EC reports.
constexpr std::size_t kBlockDestinationSize = 8;

// Smart Battery commands.
constexpr std::uint8_t kAverageCurrent = 0x0B;
constexpr std::uint8_t kMaxError = 0x0C;
constexpr std::uint8_t kAbsoluteStateOfCharge = 0x0E;
constexpr std::uint8_t kRunTimeToEmpty = 0x11;
constexpr std::uint8_t kCycleCount = 0x17;
constexpr std::uint8_t kDesignVoltage = 0x19;
constexpr std::uint8_t kSerialNumber = 0x1C;
constexpr std::uint8_t kDeviceName = 0x21;
constexpr std::uint8_t kDeviceChemistry = 0x22;
constexpr std::uint8_t kCellVoltage1 = 0x3F;  // cell n is 0x3F - n

// Sends the register number and the value as one two-byte write through the EC's extended command.
void WriteRegister(std::uint8_t reg, std::uint8_t value) {
  EcExtCmdBlock block{};
  block.command = kExtCmdSmbusWriteRegister;
  block.writeCount = 2;
  block.data[0] = reg;
  block.data[1] = value;
  hw::EcExtCommand(block);
}

// The key is a `char` so the tables can be written with character literals; `Lookup` compares it
// as an unsigned byte.
template <typename Value>
struct KeyedValue {
  char key;
  Value value;
};

// A linear scan that returns the first matching entry. An unknown key yields a value-initialised
// `Value`, which is 0 for both tables.
template <typename Value, std::size_t N>
Value Lookup(const KeyedValue<Value> (&table)[N], std::uint8_t key) {
  for (const auto& entry : table) {
    if (static_cast<std::uint8_t>(entry.key) == key) return entry.value;
  }
  return Value{};
}

// clang-format off
constexpr KeyedValue<float> kVeryLowVoltage[] = {
  {.key = 'A', .value = 2.0f}, {.key = 'B', .value = 2.1f}, {.key = 'C', .value = 2.2f},
  {.key = 'D', .value = 2.3f}, {.key = 'E', .value = 2.4f}, {.key = 'F', .value = 2.5f},
  {.key = 'G', .value = 2.6f}, {.key = 'H', .value = 2.7f}, {.key = 'I', .value = 2.8f},
  {.key = 'J', .value = 2.9f}, {.key = 'K', .value = 3.0f}, {.key = 'L', .value = 3.1f},
  {.key = 'M', .value = 3.2f},
  {.key = 'a', .value = 2.05f}, {.key = 'b', .value = 2.15f}, {.key = 'c', .value = 2.25f},
  {.key = 'd', .value = 2.35f}, {.key = 'e', .value = 2.45f}, {.key = 'f', .value = 2.55f},
  {.key = 'g', .value = 2.65f}, {.key = 'h', .value = 2.75f}, {.key = 'i', .value = 2.85f},
  {.key = 'j', .value = 2.95f}, {.key = 'k', .value = 3.05f}, {.key = 'l', .value = 3.15f},
  {.key = 'm', .value = 3.25f},
};
// '1' to '8' rise in steps of 5 from 50, so '4' gives 65, while '0' gives 0 and '9' gives 255.
constexpr KeyedValue<std::uint16_t> kThrottleTemperature[] = {
  {.key = '0', .value = 0}, {.key = '1', .value = 50}, {.key = '2', .value = 55},
  {.key = '3', .value = 60}, {.key = '4', .value = 65}, {.key = '5', .value = 70},
  {.key = '6', .value = 75}, {.key = '7', .value = 80}, {.key = '8', .value = 85},
  {.key = '9', .value = 255},
};
// clang-format on

}  // namespace

// Uppercase 'A' to 'M' give 2.0 to 3.2 in steps of 0.1, and lowercase adds 0.05 to the matching
// uppercase value, so 'd' gives 2.35. Any other key gives 0.
float VeryLowVoltageForKey(std::uint8_t key) { return Lookup(kVeryLowVoltage, key); }

std::uint16_t ThrottleTemperatureForKey(std::uint8_t key) {
  return Lookup(kThrottleTemperature, key);
}

float ThrottleCurrentForKey(std::uint8_t key) {
  // Digits 0.0 to 2.25 A in quarter steps, 'A' 2.5 A, 'B'..'Z' 3.0 to 15.0 A and 'a'..'z'
  // 2.75 to 15.25 A in half steps; every value is exact in binary.
  if (key >= '0' && key <= '9') return 0.25f * static_cast<float>(key - '0');
  if (key == 'A') return 2.5f;
  // For example, 'D' gives 3.0 + 0.5 × 2 = 4.0 A, and 'Z' gives 3.0 + 0.5 × 24 = 15.0 A.
  if (key >= 'B' && key <= 'Z') return 3.0f + 0.5f * static_cast<float>(key - 'B');
  // For example, 'c' gives 2.75 + 0.5 × 2 = 3.75 A.
  if (key >= 'a' && key <= 'z') return 2.75f + 0.5f * static_cast<float>(key - 'a');
  // Any other key, including a zero byte, yields no current limit.
  return 0.0f;
}

// Any index above 1 reads battery 2's record, so index 5 behaves like index 1.
const BatteryAddressRecord& BatteryFunc3th::Record(std::uint8_t index) const {
  return addressTable[index > 1 ? 1 : index];
}

std::uint8_t BatteryFunc3th::ReadEc(std::uint16_t address) { return hw::EcRamRead(address); }

// Reads the low byte before the high byte, as two separate EC reads. Low 0x34 and high 0x12 give
// 0x1234.
std::uint16_t BatteryFunc3th::ReadWord(std::uint16_t lo, std::uint16_t hi) {
  const std::uint8_t low = ReadEc(lo);
  const std::uint8_t high = ReadEc(hi);
  return static_cast<std::uint16_t>(high * 256 + low);
}

std::uint16_t BatteryFunc3th::ReadRecordWord(std::uint8_t index, std::size_t loWord,
                                             std::size_t hiWord) {
  const BatteryAddressRecord& record = Record(index);
  return ReadWord(record.word[loWord], record.word[hiWord]);
}

std::uint8_t BatteryFunc3th::ReadRecordByte(std::uint8_t index, std::size_t word) {
  return ReadEc(Record(index).word[word]);
}

void BatteryFunc3th::WaitWhileBusy() {
  // The second layout shows a running transaction in a busy byte. An EC that keeps it set
  // must not hang the refresh: after the bound the result is read anyway, and the rest of this
  // refresh does not wait for it again.
  if (busyTimedOut_.load()) return;
  const auto deadline = clock_.Now() + kSmbusBusyLimit;
  while (ReadEc(kSmbusBusyAddress) == 1) {
    if (clock_.Now() >= deadline) {
      busyTimedOut_.store(true);
      return;
    }
    clock_.Sleep(kSmbusBusyPoll);
  }
}

// The protocol, slave address and command registers are all set before the start command is sent.
// The transaction counter is bumped before anything is written. The busy wait applies only to the
// alternate map.
void BatteryFunc3th::StartTransaction(std::uint8_t protocol, std::uint8_t command) {
  smbusTransactions_.fetch_add(1);
  WriteRegister(kEcSmbusProtocol, protocol);
  WriteRegister(kEcSmbusAddress, kSmartBatteryAddress);
  WriteRegister(kEcSmbusCommand, command);
  EcExtCmdBlock start{};
  start.command = kExtCmdSmbusStart;
  hw::EcExtCommand(start);
  clock_.Sleep(kSmbusPause);
  if (alternateMap) WaitWhileBusy();
}

// The reply overwrites `data[0]`, where the register number was sent. A failed command returns 0,
// which looks the same as a register that holds 0.
std::uint8_t BatteryFunc3th::ReadRegister(std::uint8_t reg) {
  EcExtCmdBlock block{};
  block.command = kExtCmdSmbusReadRegister;
  block.writeCount = 1;
  block.readCount = 1;
  block.data[0] = reg;
  if (!hw::EcExtCommand(block)) return 0;
  return block.data[0];
}

// One transaction fills both data registers; the high register is read first and combined as high
// × 256 + low.
std::uint16_t BatteryFunc3th::EcSmbusReadWord(std::uint8_t command) {
  StartTransaction(kSmbusProtocolReadWord, command);
  const std::uint8_t high = ReadRegister(kEcSmbusDataHigh);
  const std::uint8_t low = ReadRegister(kEcSmbusDataLow);
  return static_cast<std::uint16_t>(high * 256 + low);
}

// Uses the read-word protocol and keeps only the low data register.
std::uint8_t BatteryFunc3th::EcSmbusReadByte(std::uint8_t command) {
  StartTransaction(kSmbusProtocolReadWord, command);
  return ReadRegister(kEcSmbusDataLow);
}

// On the alternate map the requested length `n` is written into the count byte before the start;
// the first layout ignores `n`. Data is always read from the first record's block addresses,
// whichever battery asked. The returned count is the last one read and may exceed the bytes
// stored.
std::uint8_t BatteryFunc3th::EcSmbusReadBlock(std::uint8_t command, std::uint8_t n,
                                              std::uint8_t* destination) {
  const BatteryAddressRecord& first = addressTable[0];
  if (alternateMap) hw::EcRamWrite(first.word[kBlockCount], n);
  StartTransaction(kSmbusProtocolReadBlock, command);
  std::uint8_t count = ReadEc(first.word[kBlockCount]);
  // The count is re-read after every byte; the destination holds 8 bytes whatever it says.
  for (std::uint8_t i = 0; i < count && i < kBlockDestinationSize; ++i) {
    destination[i] = ReadEc(static_cast<std::uint16_t>(first.word[kBlockData] + i));
    count = ReadEc(first.word[kBlockCount]);
  }
  return count;
}

// A missing wrapper counts an unserved read and returns 0. Only the selector's low byte reaches
// the wrapper.
std::uint16_t BatteryFunc3th::SmbusWord(std::uint8_t index, std::uint8_t command) {
  const std::uint16_t selector = Record(index).word[kSmbusSelector];
  if (selector == 0) return EcSmbusReadWord(command);
  if (acpiWrapper == nullptr) {
    unservedReads_.fetch_add(1);
    return 0;
  }
  return acpiWrapper->SmbusReadWord(static_cast<std::uint8_t>(selector), command);
}

std::uint8_t BatteryFunc3th::SmbusByte(std::uint8_t index, std::uint8_t command) {
  const std::uint16_t selector = Record(index).word[kSmbusSelector];
  if (selector == 0) return EcSmbusReadByte(command);
  if (acpiWrapper == nullptr) {
    unservedReads_.fetch_add(1);
    return 0;
  }
  return acpiWrapper->SmbusReadByte(static_cast<std::uint8_t>(selector), command);
}

// `bytes` starts zeroed, so a failed or unserved read gives an empty string. Characters are
// widened byte by byte and stop at the first zero. `buffer` is terminated both there and at
// `length`, so it must hold `length` + 1 elements. A null buffer still performs the read.
wchar_t* BatteryFunc3th::SmbusName(std::uint8_t index, std::uint8_t command, std::uint8_t length,
                                   wchar_t* buffer) {
  std::uint8_t bytes[kBlockDestinationSize] = {};
  const std::uint16_t selector = Record(index).word[kSmbusSelector];
  if (selector == 0) {
    EcSmbusReadBlock(command, length, bytes);
  } else if (acpiWrapper != nullptr) {
    acpiWrapper->SmbusReadBlock(static_cast<std::uint8_t>(selector), command, bytes, length);
  } else {
    unservedReads_.fetch_add(1);
  }
  if (buffer == nullptr) return nullptr;
  std::size_t i = 0;
  for (; i < length && bytes[i] != 0; ++i) buffer[i] = static_cast<wchar_t>(bytes[i]);
  buffer[i] = 0;
  buffer[length] = 0;
  return buffer;
}

// Ten consecutive EC bytes are read once per battery and cached, terminated at position 10. A name
// whose first byte reads 0 is re-read on every call.
const wchar_t* BatteryFunc3th::NameCache(std::uint8_t index) {
  wchar_t* cache = nameCache[index > 1 ? 1 : index];
  if (cache[0] == 0) {
    const std::uint16_t first = Record(index).word[kManufacturerName];
    for (std::uint16_t i = 0; i < 10; ++i)
      cache[i] = static_cast<wchar_t>(ReadEc(static_cast<std::uint16_t>(first + i)));
    cache[10] = 0;
  }
  return cache;
}

// The power state is always read from the first record, whichever battery is meant.
std::uint8_t BatteryFunc3th::GetPowerState() { return ReadEc(addressTable[0].word[kPowerState]); }
std::uint8_t BatteryFunc3th::GetBatteryState(std::uint8_t index) {
  return ReadRecordByte(index, kBatteryState);
}
// This layout offers no block refresh and no AC source flag, so these return fixed values.
bool BatteryFunc3th::RefreshBlock(std::uint8_t) { return false; }
std::uint8_t BatteryFunc3th::GetAcSourceFlag() { return 0; }
// Bit 1 (0x02) of the battery state byte marks charging.
bool BatteryFunc3th::IsCharging(std::uint8_t index) {
  return (ReadRecordByte(index, kBatteryState) & 0x02) != 0;
}
std::uint16_t BatteryFunc3th::GetBatteryMode(std::uint8_t index) {
  return ReadRecordWord(index, kModeLo, kModeHi);
}

float BatteryFunc3th::GetTemperature(std::uint8_t index) {
  // Tenths of a kelvin, in single precision; an EC that mirrors nothing reads 0, not -273.1.
  const float product =
      static_cast<float>(ReadRecordWord(index, kTemperatureLo, kTemperatureHi)) * 0.1f;
  // For example, a raw 2981 gives 298.1 − 273.1 = 25.0 degrees.
  return product == 0.0f ? 0.0f : product - 273.1f;
}

std::uint16_t BatteryFunc3th::GetVoltage(std::uint8_t index) {
  return ReadRecordWord(index, kVoltageLo, kVoltageHi);
}
// The raw word is reinterpreted as signed, so 0xFF38 reads as −200.
std::int16_t BatteryFunc3th::GetCurrent(std::uint8_t index) {
  return static_cast<std::int16_t>(ReadRecordWord(index, kCurrentLo, kCurrentHi));
}
std::int16_t BatteryFunc3th::GetAverageCurrent(std::uint8_t index) {
  return static_cast<std::int16_t>(SmbusWord(index, kAverageCurrent));
}
std::uint8_t BatteryFunc3th::GetMaxError(std::uint8_t index) { return SmbusByte(index, kMaxError); }
// Only the low byte of the state-of-charge word is kept.
std::uint8_t BatteryFunc3th::GetRelativeStateOfCharge(std::uint8_t index) {
  return static_cast<std::uint8_t>(ReadRecordWord(index, kRsocLo, kRsocHi));
}
std::uint8_t BatteryFunc3th::GetAbsoluteStateOfCharge(std::uint8_t index) {
  return static_cast<std::uint8_t>(SmbusWord(index, kAbsoluteStateOfCharge));
}
std::uint16_t BatteryFunc3th::GetRemainingCapacity(std::uint8_t index) {
  return ReadRecordWord(index, kRemainingLo, kRemainingHi);
}
std::uint16_t BatteryFunc3th::GetFullChargeCapacity(std::uint8_t index) {
  return ReadRecordWord(index, kFullChargeLo, kFullChargeHi);
}
std::uint16_t BatteryFunc3th::GetRunTimeToEmpty(std::uint8_t index) {
  return SmbusWord(index, kRunTimeToEmpty);
}
std::uint16_t BatteryFunc3th::GetChargingCurrent(std::uint8_t index) {
  return ReadRecordWord(index, kChargingCurrentLo, kChargingCurrentHi);
}
std::uint16_t BatteryFunc3th::GetChargingVoltage(std::uint8_t index) {
  return ReadRecordWord(index, kChargingVoltageLo, kChargingVoltageHi);
}
std::uint16_t BatteryFunc3th::GetBatteryStatus(std::uint8_t index) {
  return ReadRecordWord(index, kStatusLo, kStatusHi);
}

// Uses the EC RAM mirror when the record has a nonzero low address for it, and otherwise sends
// command 0x17 over SMBus. `GetDesignVoltage` below follows the same rule.
std::uint16_t BatteryFunc3th::GetCycleCount(std::uint8_t index) {
  if (Record(index).word[kCycleCountLo] != 0)
    return ReadRecordWord(index, kCycleCountLo, kCycleCountHi);
  return SmbusWord(index, kCycleCount);
}

std::uint16_t BatteryFunc3th::GetDesignCapacity(std::uint8_t index) {
  return ReadRecordWord(index, kDesignCapacityLo, kDesignCapacityHi);
}

std::uint16_t BatteryFunc3th::GetDesignVoltage(std::uint8_t index) {
  if (Record(index).word[kDesignVoltageLo] != 0)
    return ReadRecordWord(index, kDesignVoltageLo, kDesignVoltageHi);
  return SmbusWord(index, kDesignVoltage);
}

std::uint16_t BatteryFunc3th::GetSerialNumber(std::uint8_t index) {
  return SmbusWord(index, kSerialNumber);
}

// A null buffer returns the cache itself. Otherwise the buffer must hold the cached string and its
// terminator, up to 11 elements.
wchar_t* BatteryFunc3th::GetManufacturerName(std::uint8_t index, wchar_t* buffer) {
  const wchar_t* cache = NameCache(index);
  if (buffer == nullptr) return nameCache[index > 1 ? 1 : index];
  std::wcscpy(buffer, cache);
  return buffer;
}

// Device names are read as at most 7 characters and chemistries as at most 4.
wchar_t* BatteryFunc3th::GetDeviceName(std::uint8_t index, wchar_t* buffer) {
  return SmbusName(index, kDeviceName, 7, buffer);
}

wchar_t* BatteryFunc3th::GetDeviceChemistry(std::uint8_t index, wchar_t* buffer) {
  return SmbusName(index, kDeviceChemistry, 4, buffer);
}

// The high nibble of the pack configuration byte is the series count and the low nibble the
// parallel count, so 0x32 gives 3 series and 2 parallel.
std::uint16_t BatteryFunc3th::GetSeriesCells(std::uint8_t index) {
  return ReadRecordByte(index, kPackConfig) >> 4;
}
std::uint16_t BatteryFunc3th::GetParallelCells(std::uint8_t index) {
  return ReadRecordByte(index, kPackConfig) & 0x0F;
}

// The three limits come from characters 8, 7 and 6 of the cached name. The current limit is scaled
// from amperes to milliamperes, so 'D' gives 4000.
float BatteryFunc3th::GetVeryLowVoltage(std::uint8_t index) {
  return VeryLowVoltageForKey(static_cast<std::uint8_t>(NameCache(index)[8]));
}
std::uint16_t BatteryFunc3th::GetThrottleTemperature(std::uint8_t index) {
  return ThrottleTemperatureForKey(static_cast<std::uint8_t>(NameCache(index)[7]));
}
float BatteryFunc3th::GetThrottleCurrentLimit(std::uint8_t index) {
  return ThrottleCurrentForKey(static_cast<std::uint8_t>(NameCache(index)[6])) * 1000.0f;
}

std::uint16_t BatteryFunc3th::GetCellVoltage(std::uint8_t index, std::uint8_t cell) {
  return SmbusWord(index, static_cast<std::uint8_t>(kCellVoltage1 - cell));
}

// The EC keeps the set-points complemented: writing v reads back as 0xFFFF - v.
std::uint16_t BatteryFunc3th::GetThrottleOnCurrent(std::uint8_t index) {
  // For example, a raw 0xF82F gives 0xFFFF − 0xF82F = 0x07D0, which is 2000.
  return static_cast<std::uint16_t>(0xFFFF - ReadRecordWord(index, kThrottleOnLo, kThrottleOnHi));
}
std::uint16_t BatteryFunc3th::GetThrottleOffCurrent(std::uint8_t index) {
  return static_cast<std::uint16_t>(0xFFFF - ReadRecordWord(index, kThrottleOffLo, kThrottleOffHi));
}
// The setters write `value` exactly as passed, high byte first, to the same addresses the getters
// read.
void BatteryFunc3th::SetThrottleOnCurrent(std::uint8_t index, std::uint16_t value) {
  hw::EcRamWrite(Record(index).word[kThrottleOnHi], static_cast<std::uint8_t>(value >> 8));
  hw::EcRamWrite(Record(index).word[kThrottleOnLo], static_cast<std::uint8_t>(value & 0xFF));
}
void BatteryFunc3th::SetThrottleOffCurrent(std::uint8_t index, std::uint16_t value) {
  hw::EcRamWrite(Record(index).word[kThrottleOffHi], static_cast<std::uint8_t>(value >> 8));
  hw::EcRamWrite(Record(index).word[kThrottleOffLo], static_cast<std::uint8_t>(value & 0xFF));
}

// The S3 and D3 figures sit at fixed low/high address pairs rather than in the address table:
// 0xFA28 onwards on the alternate map, 0x0628 onwards otherwise.
std::uint16_t BatteryFunc3th::GetS3Voltage() {
  return alternateMap ? ReadWord(0xFA28, 0xFA29) : ReadWord(0x0628, 0x0629);
}
std::uint16_t BatteryFunc3th::GetS3Current() {
  return alternateMap ? ReadWord(0xFA2A, 0xFA2B) : ReadWord(0x062A, 0x062B);
}
std::uint16_t BatteryFunc3th::GetD3Voltage() {
  return alternateMap ? ReadWord(0xFA2C, 0xFA2D) : ReadWord(0x062C, 0x062D);
}
std::uint16_t BatteryFunc3th::GetD3Current() {
  return alternateMap ? ReadWord(0xFA2E, 0xFA2F) : ReadWord(0x062E, 0x062F);
}

}  // namespace battery
