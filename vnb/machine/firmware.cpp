/*
 * Models the platform firmware. BuildFirmware writes a CMOS bank and a physical region; a physical
 * address here is a byte offset from the start of MachineState. The bank points at a "$FWT" table,
 * the table points at the mailbox area, and on mailbox profiles the area carries its signature.
 * SoftwareSmi with the run value executes the mailbox block in place and dispatches by class to
 * EcInformation or BatteryFunction, which write their answers into the block's result bytes.
 * ExecuteAcpiRequest serves byte, word and block reads from either battery through a request
 * buffer.
 */
#include "vnb/machine/firmware.h"

#include "abi/acpi_library.h"
#include "abi/firmware_mailbox.h"
#include "abi/smbus.h"
#include "vnb/machine/ec_map.h"
#include "vnb/machine/identity.h"
#include "vnb/machine/profiles.h"
#include "vnb/machine/smart_battery.h"

#include <algorithm>
#include <cstring>

namespace vnb {
namespace {

void PutU32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void PutU16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v & 0xFF);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

std::uint16_t GetU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

std::uint8_t* PhysPointer(MachineState& state, std::uint32_t address) {
  return reinterpret_cast<std::uint8_t*>(&state) + address;
}

// Stops at a NUL and never pads or terminates, so result bytes past a short text keep whatever
// they held.
void PutText(std::uint8_t* out, const char* text, std::size_t count) {
  for (std::size_t i = 0; i < count && text[i] != '\0'; ++i)
    out[i] = static_cast<std::uint8_t>(text[i]);
}

void EcInformation(MachineState& state, std::uint16_t function, std::uint8_t* block) {
  const Profile& profile = ProfileAt(state.config.profile);
  std::uint8_t* result = block + mailbox::kResultOffset;
  // Unknown functions leave the result untouched.
  switch (function) {
    case mailbox::ec_function::kReady:
      result[0] = 1;
      break;
    case mailbox::ec_function::kChipId:
      // Big-endian, as in the EC RAM mirror.
      result[0] = static_cast<std::uint8_t>(profile.chipId >> 8);
      result[1] = static_cast<std::uint8_t>(profile.chipId & 0xFF);
      break;
    case mailbox::ec_function::kChipRevision:
      result[0] = profile.chipRevision;
      break;
    case mailbox::ec_function::kVersion: {
      char version[9];
      EffectiveVersion(state, version);
      PutText(result, version, 8);
      break;
    }
    default:
      break;
  }
}

void BatteryFunction(MachineState& state, std::uint16_t function, std::uint8_t* block) {
  namespace fn = mailbox::battery_function;
  const std::uint8_t index = block[mailbox::kBatteryOffset];
  const bool get = block[mailbox::kDirectionOffset] == mailbox::kGet;
  const std::uint16_t argument = GetU16(block + mailbox::kArgumentOffset);
  std::uint8_t* result = block + mailbox::kResultOffset;
  // Answered for any battery index, from the EC RAM mirror, so the value reflects the last
  // RefreshEcMirror.
  if (function == fn::kPowerState) {
    result[0] = state.ecRam[LayoutAddress(state, ec::kPowerState)];
    return;
  }
  if (index >= kBatterySlots || !state.slots[index].exists) return;
  const BatterySlot& slot = state.slots[index];
  // Set-points: the same stored words as the EC RAM path, read back complemented.
  if (function == fn::kThrottleOn || function == fn::kThrottleOff) {
    // Set-points work for an existing pack even when it is absent. A get returns milliamps, so
    // word 0xF82F reads 2000. A set stores the argument unchanged, so the caller must supply the
    // complemented word.
    const bool on = function == fn::kThrottleOn;
    if (get) {
      PutU16(result, static_cast<std::uint16_t>(0xFFFF - SetPointWord(state, index, on)));
    } else {
      StoreSetPointWord(state, index, on, argument);
    }
    return;
  }
  // Every other function is read-only and needs the pack present; otherwise the result is left as
  // it was.
  if (!slot.present || !get) return;
  const PackReadings& r = slot.readings;
  const PackIdentity& id = slot.identity;
  switch (function) {
    case fn::kBatteryState:
      result[0] = r.stateByte;
      break;
    case fn::kMode:
      PutU16(result, r.mode);
      break;
    case fn::kTemperature:
      // Reports tenths of a degree Celsius: 2981 deciKelvin gives 250, which is 25.0 °C.
      PutU16(result, static_cast<std::uint16_t>(r.temperatureDeciKelvin - 2731));
      break;
    case fn::kVoltage:
      PutU16(result, r.voltage);
      break;
    case fn::kCurrent:
      // The two's complement of the signed current, so -500 mA reads 0xFE0C.
      PutU16(result, static_cast<std::uint16_t>(r.current));
      break;
    case fn::kAverageCurrent:
      PutU16(result, static_cast<std::uint16_t>(r.averageCurrent));
      break;
    case fn::kMaxError:
      result[0] = r.maxError;
      break;
    case fn::kRsoc:
      result[0] = r.relativeStateOfCharge;
      break;
    case fn::kAsoc:
      result[0] = r.absoluteStateOfCharge;
      break;
    case fn::kRemaining:
      PutU16(result, r.remaining);
      break;
    case fn::kFullCharge:
      PutU16(result, r.fullCharge);
      break;
    case fn::kRunTimeToEmpty:
      PutU16(result, r.runTimeToEmpty);
      break;
    case fn::kChargingCurrent:
      PutU16(result, r.chargingCurrent);
      break;
    case fn::kChargingVoltage:
      PutU16(result, r.chargingVoltage);
      break;
    case fn::kStatus:
      PutU16(result, r.status);
      break;
    case fn::kCycleCount:
      PutU16(result, r.cycleCount);
      break;
    case fn::kDesignCapacity:
      PutU16(result, id.designCapacity);
      break;
    case fn::kDesignVoltage:
      PutU16(result, id.designVoltage);
      break;
    case fn::kSerialNumber:
      PutU16(result, id.serialNumber);
      break;
    case fn::kManufacturerName:
      PutText(result, id.manufacturerName, 10);
      break;
    case fn::kDeviceName:
      PutText(result, id.deviceName, 7);
      break;
    case fn::kChemistry:
      PutText(result, id.chemistry, 4);
      break;
    case fn::kThrottleCurrent:
      // Characters 6, 7 and 8 of the manufacturer name select the throttle current, throttle
      // temperature and very-low voltage.
      PutU16(result, ThrottleCurrentFromChar(id.manufacturerName[6]));
      break;
    case fn::kThrottleTemperature:
      PutU16(result, ThrottleTemperatureFromChar(id.manufacturerName[7]));
      break;
    case fn::kVeryLow:
      PutU16(result, VeryLowVoltageFromChar(id.manufacturerName[8]));
      break;
    case fn::kPackConfig:
      result[0] = static_cast<std::uint8_t>(id.seriesCells << 4 | id.parallelCells);
      break;
    case fn::kCellVoltage:
      // An argument at or above kCells writes nothing.
      if (argument < kCells) PutU16(result, r.cellVoltage[argument]);
      break;
    default:
      break;
  }
}

}  // namespace

void BuildFirmware(MachineState& state) {
  const Profile& profile = ProfileAt(state.config.profile);
  // Clears both areas first, so rebuilding for another profile leaves no stale pointer or
  // signature.
  std::memset(state.cmos, 0, sizeof state.cmos);
  std::memset(state.phys, 0, sizeof state.phys);
  // The bank carries the firmware table's address; the table carries the mailbox area's.
  PutU32(state.cmos + mailbox::kCmosTablePointer, kPhysFirmwareTable);
  std::uint8_t* table = PhysPointer(state, kPhysFirmwareTable);
  std::memcpy(table, "$FWT", 4);
  std::uint32_t area = 0;
  // kUnsigned points at its own area without a signature; every other kind stores a zero pointer.
  if (profile.mailbox == MailboxKind::kPresent) area = kPhysMailboxArea;
  if (profile.mailbox == MailboxKind::kUnsigned) area = kPhysUnsignedArea;
  PutU32(table + mailbox::kTableAreaPointer, area);
  if (profile.mailbox == MailboxKind::kPresent)
    std::memcpy(PhysPointer(state, kPhysMailboxArea), mailbox::kAreaSignature,
                mailbox::kAreaSignatureLength);
}

void ReadCmosBank(const MachineState& state, std::uint16_t indexPort, std::uint16_t dataPort,
                  std::uint8_t* out) {
  // Only the expected index/data port pair sees the bank; any other pair reads as all 0xFF.
  if (indexPort == mailbox::kCmosIndexPort && dataPort == mailbox::kCmosDataPort) {
    std::memcpy(out, state.cmos, kCmosBytes);
  } else {
    std::memset(out, 0xFF, kCmosBytes);
  }
}

bool IsPhysRange(std::uint64_t address, std::uint64_t length) {
  // The comparisons never form address + length, so a huge length or address cannot wrap. With
  // region size S, offset S - 1 with length 1 passes and offset S fails.
  return address >= kPhysBase && length <= kPhysRegionSize &&
         address - kPhysBase <= kPhysRegionSize - length;
}

void ReadPhys(const MachineState& state, std::uint64_t address, std::uint8_t* out,
              std::uint32_t length) {
  const auto* base = reinterpret_cast<const std::uint8_t*>(&state);
  for (std::uint32_t i = 0; i < length; ++i) {
    const std::uint64_t a = address + i;
    // Each byte is checked on its own, so a read that runs past the region returns the in-range
    // bytes followed by 0xFF.
    out[i] = IsPhysRange(a, 1) ? base[a] : 0xFF;
  }
}

void SoftwareSmi(MachineState& state, std::uint8_t value) {
  if (value != mailbox::kSmiRun) return;
  // Only kPresent profiles execute the block; the unsigned area can be read but is never run.
  if (ProfileAt(state.config.profile).mailbox != MailboxKind::kPresent) return;
  ExecuteMailboxBlock(state, PhysPointer(state, kPhysMailboxArea + mailbox::kBlockOffset));
}

void ExecuteMailboxBlock(MachineState& state, std::uint8_t* block) {
  // A block without the header is ignored and its result bytes are left as they were. Unknown
  // classes are ignored too.
  if (GetU16(block + mailbox::kHeaderOffset) != mailbox::kHeader) return;
  const std::uint16_t commandClass = GetU16(block + mailbox::kClassOffset);
  const std::uint16_t function = GetU16(block + mailbox::kFunctionOffset);
  if (commandClass == mailbox::kClassEc) EcInformation(state, function, block);
  if (commandClass == mailbox::kClassBattery) BatteryFunction(state, function, block);
}

bool ExecuteAcpiRequest(MachineState& state, std::uint8_t* buffer) {
  const std::uint8_t selector = buffer[kAcpiSelectorOffset];
  const std::uint8_t protocol = buffer[kAcpiProtocolOffset];
  const std::uint8_t slave = buffer[kAcpiSlaveOffset];
  const std::uint8_t command = buffer[kAcpiCommandOffset];
  std::uint8_t* result = buffer + kAcpiResultOffset;
  // Clears the result area first, so every rejected request returns zeros.
  std::memset(result, 0, kAcpiBufferSize - kAcpiResultOffset);
  // The selector can address either battery, whereas the EC's SMBus controller reaches only
  // battery 1.
  if (selector >= kBatterySlots || slave != kSmartBatteryAddress) return false;
  if (protocol != kSmbusProtocolReadByte && protocol != kSmbusProtocolReadWord &&
      protocol != kSmbusProtocolReadBlock) {
    return false;
  }
  const SbsAnswer answer = SbsRead(state.slots[selector], command);
  if (!answer.ok || answer.isBlock != (protocol == kSmbusProtocolReadBlock)) return false;
  if (answer.isBlock) {
    // Clamped to the room between kAcpiBlockOffset and the end of the buffer; the kept length goes
    // in result[0].
    const std::uint8_t n = std::min<std::uint8_t>(answer.count, kAcpiBufferSize - kAcpiBlockOffset);
    result[0] = n;  // the block length in the result byte
    std::memcpy(buffer + kAcpiBlockOffset, answer.block, n);
  } else if (protocol == kSmbusProtocolReadByte) {
    result[0] = static_cast<std::uint8_t>(answer.word & 0xFF);
  } else {
    // Word answers are little-endian in the first two result bytes.
    PutU16(result, answer.word);
  }
  return true;
}

}  // namespace vnb
