/*
 * Implements the battery interface by sending one battery-class command through the firmware
 * mailbox for each value and reading the result back from that same mailbox. Get fills a command
 * with the function, battery index, a get direction, an argument and a clear extent, then runs it.
 * GetByte and GetWord read the result before any other command can replace it, so each getter
 * costs one full round trip. Set takes the same path with the set direction, and GetName widens
 * the result bytes into the caller's buffer. Values the mailbox lacks are returned as fixed
 * constants.
 */
#include "battery/battery_gene_func.h"

#include "abi/firmware_mailbox.h"

namespace battery {
namespace {

namespace fn = mailbox::battery_function;

// A name result runs from offset 24 up to offset 33.
constexpr std::size_t kNameResultEnd = mailbox::kResultOffset + mailbox::kNameResultLength;

}  // namespace

// The clear extent is passed to the mailbox runner unchanged. GetByte and GetWord leave argument
// and clearUpTo at the defaults declared for this method, and only GetName asks for an extent that
// covers the whole name result.
void BatteryGeneFunc::Get(std::uint16_t function, std::uint8_t index, std::uint16_t argument,
                          std::size_t clearUpTo) {
  hw::MailboxCommand command;
  command.commandClass = mailbox::kClassBattery;
  command.function = function;
  command.batteryIndex = index;
  command.direction = mailbox::kGet;
  command.argument = argument;
  command.clearUpTo = clearUpTo;
  hw::RunMailboxCommand(mailbox, command);
}

std::uint8_t BatteryGeneFunc::GetByte(std::uint16_t function, std::uint8_t index) {
  Get(function, index);
  return hw::MailboxResultByte(mailbox);
}

// The argument is only given by GetCellVoltage, which passes the cell number. Every other word
// getter sends the default.
std::uint16_t BatteryGeneFunc::GetWord(std::uint16_t function, std::uint8_t index,
                                       std::uint16_t argument) {
  Get(function, index, argument);
  return hw::MailboxResultWord(mailbox);
}

// A set command leaves clearUpTo at the MailboxCommand's own default, because only the get path
// fills it.
void BatteryGeneFunc::Set(std::uint16_t function, std::uint8_t index, std::uint16_t value) {
  hw::MailboxCommand command;
  command.commandClass = mailbox::kClassBattery;
  command.function = function;
  command.batteryIndex = index;
  command.direction = mailbox::kSet;
  command.argument = value;
  hw::RunMailboxCommand(mailbox, command);
}

// The mailbox command runs before the null check, so a null buffer still costs a round trip and
// returns null. Exactly length bytes are widened one by one, without decoding, and then a
// terminator is written at buffer[length], so the buffer needs length + 1 slots. The largest case
// is 10 + 1, which fits the 32-slot buffer the interface requires.
wchar_t* BatteryGeneFunc::GetName(std::uint16_t function, std::uint8_t index, wchar_t* buffer,
                                  std::size_t length) {
  Get(function, index, 0, kNameResultEnd);
  if (buffer == nullptr) return nullptr;
  const std::uint8_t* result = hw::MailboxBytes(mailbox) + mailbox::kResultOffset;
  for (std::size_t i = 0; i < length; ++i) buffer[i] = static_cast<wchar_t>(result[i]);
  buffer[length] = 0;
  return buffer;
}

// Power state is not per battery, so it is always requested as battery 0.
std::uint8_t BatteryGeneFunc::GetPowerState() { return GetByte(fn::kPowerState, 0); }
std::uint8_t BatteryGeneFunc::GetBatteryState(std::uint8_t index) {
  return GetByte(fn::kBatteryState, index);
}
// Nothing is cached here, so there is no block to refresh, and each getter queries the mailbox on
// its own.
bool BatteryGeneFunc::RefreshBlock(std::uint8_t) { return false; }
std::uint8_t BatteryGeneFunc::GetAcSourceFlag() { return 0; }
// Charging is bit 1 of the battery state byte. For example, a state of 0x03 means charging and
// 0x01 does not.
bool BatteryGeneFunc::IsCharging(std::uint8_t index) {
  return (GetByte(fn::kBatteryState, index) & 0x02) != 0;
}
std::uint16_t BatteryGeneFunc::GetBatteryMode(std::uint8_t index) {
  return GetWord(fn::kMode, index);
}

// The word is in tenths of a degree, so 253 becomes 25.3.
float BatteryGeneFunc::GetTemperature(std::uint8_t index) {
  return static_cast<float>(GetWord(fn::kTemperature, index) / 10.0);  // tenths of a degree
}

std::uint16_t BatteryGeneFunc::GetVoltage(std::uint8_t index) {
  return GetWord(fn::kVoltage, index);
}
// The unsigned word is reinterpreted as two's complement, so 0xFF38 becomes -200.
std::int16_t BatteryGeneFunc::GetCurrent(std::uint8_t index) {
  return static_cast<std::int16_t>(GetWord(fn::kCurrent, index));
}
std::int16_t BatteryGeneFunc::GetAverageCurrent(std::uint8_t index) {
  return static_cast<std::int16_t>(GetWord(fn::kAverageCurrent, index));
}
std::uint8_t BatteryGeneFunc::GetMaxError(std::uint8_t index) {
  return GetByte(fn::kMaxError, index);
}
std::uint8_t BatteryGeneFunc::GetRelativeStateOfCharge(std::uint8_t index) {
  return GetByte(fn::kRsoc, index);
}
std::uint8_t BatteryGeneFunc::GetAbsoluteStateOfCharge(std::uint8_t index) {
  return GetByte(fn::kAsoc, index);
}
std::uint16_t BatteryGeneFunc::GetRemainingCapacity(std::uint8_t index) {
  return GetWord(fn::kRemaining, index);
}
std::uint16_t BatteryGeneFunc::GetFullChargeCapacity(std::uint8_t index) {
  return GetWord(fn::kFullCharge, index);
}
std::uint16_t BatteryGeneFunc::GetRunTimeToEmpty(std::uint8_t index) {
  return GetWord(fn::kRunTimeToEmpty, index);
}
std::uint16_t BatteryGeneFunc::GetChargingCurrent(std::uint8_t index) {
  return GetWord(fn::kChargingCurrent, index);
}
std::uint16_t BatteryGeneFunc::GetChargingVoltage(std::uint8_t index) {
  return GetWord(fn::kChargingVoltage, index);
}
std::uint16_t BatteryGeneFunc::GetBatteryStatus(std::uint8_t index) {
  return GetWord(fn::kStatus, index);
}
std::uint16_t BatteryGeneFunc::GetCycleCount(std::uint8_t index) {
  return GetWord(fn::kCycleCount, index);
}
std::uint16_t BatteryGeneFunc::GetDesignCapacity(std::uint8_t index) {
  return GetWord(fn::kDesignCapacity, index);
}
std::uint16_t BatteryGeneFunc::GetDesignVoltage(std::uint8_t index) {
  return GetWord(fn::kDesignVoltage, index);
}
std::uint16_t BatteryGeneFunc::GetSerialNumber(std::uint8_t index) {
  return GetWord(fn::kSerialNumber, index);
}

wchar_t* BatteryGeneFunc::GetManufacturerName(std::uint8_t index, wchar_t* buffer) {
  return GetName(fn::kManufacturerName, index, buffer, 10);
}
wchar_t* BatteryGeneFunc::GetDeviceName(std::uint8_t index, wchar_t* buffer) {
  return GetName(fn::kDeviceName, index, buffer, 7);
}
wchar_t* BatteryGeneFunc::GetDeviceChemistry(std::uint8_t index, wchar_t* buffer) {
  return GetName(fn::kChemistry, index, buffer, 4);
}

// One pack configuration byte holds both counts: the high nibble is series cells and the low
// nibble is parallel cells. For example, 0x32 gives 3 series and 2 parallel. Each getter sends its
// own command for that byte.
std::uint16_t BatteryGeneFunc::GetSeriesCells(std::uint8_t index) {
  return GetByte(fn::kPackConfig, index) >> 4;
}
std::uint16_t BatteryGeneFunc::GetParallelCells(std::uint8_t index) {
  return GetByte(fn::kPackConfig, index) & 0x0F;
}

// The word is in hundredths of a volt, so 1110 becomes 11.10 V.
float BatteryGeneFunc::GetVeryLowVoltage(std::uint8_t index) {
  return static_cast<float>(GetWord(fn::kVeryLow, index) / 100.0);  // hundredths of a volt
}
std::uint16_t BatteryGeneFunc::GetThrottleTemperature(std::uint8_t index) {
  return GetWord(fn::kThrottleTemperature, index);
}
// Unlike temperature and very low voltage, this value is not scaled; the word is only converted to
// float.
float BatteryGeneFunc::GetThrottleCurrentLimit(std::uint8_t index) {
  return static_cast<float>(GetWord(fn::kThrottleCurrent, index));
}
std::uint16_t BatteryGeneFunc::GetCellVoltage(std::uint8_t index, std::uint8_t cell) {
  return GetWord(fn::kCellVoltage, index, cell);
}
std::uint16_t BatteryGeneFunc::GetThrottleOnCurrent(std::uint8_t index) {
  return GetWord(fn::kThrottleOn, index);
}
std::uint16_t BatteryGeneFunc::GetThrottleOffCurrent(std::uint8_t index) {
  return GetWord(fn::kThrottleOff, index);
}
void BatteryGeneFunc::SetThrottleOnCurrent(std::uint8_t index, std::uint16_t value) {
  Set(fn::kThrottleOn, index, value);
}
void BatteryGeneFunc::SetThrottleOffCurrent(std::uint8_t index, std::uint16_t value) {
  Set(fn::kThrottleOff, index, value);
}

// The mailbox offers no S3/D3 readings.
std::uint16_t BatteryGeneFunc::GetS3Voltage() { return 0; }
std::uint16_t BatteryGeneFunc::GetS3Current() { return 0; }
std::uint16_t BatteryGeneFunc::GetD3Voltage() { return 0; }
std::uint16_t BatteryGeneFunc::GetD3Current() { return 0; }

}  // namespace battery
