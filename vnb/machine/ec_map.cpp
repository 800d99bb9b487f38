/*
 * Keeps the simulated EC's RAM and ROM in step with the battery model. kMaps gives each battery
 * slot's first-layout addresses. PutByte and PutWord pass those addresses through LayoutAddress,
 * which raises them by kSecondLayoutShift on second-layout profiles, and they store words low byte
 * first. RefreshEcMirror rewrites every mirrored value from the slots and the config.
 * UpdateThrottleStatus recomputes config.throttleStatus from set-point words already in RAM, so
 * calling it before RefreshEcMirror is what puts the new status byte in RAM. EcRamWrite keeps the
 * identification bytes fixed, and BuildRom lays out the ROM image for the profile.
 */
#include "vnb/machine/ec_map.h"

#include "vnb/machine/identity.h"
#include "vnb/machine/profiles.h"

#include <cstring>

namespace vnb {
namespace ec {
namespace {
// clang-format off
const BatteryMap kMaps[kBatterySlots] = {
    {.throttleOnHi = 0x066A, .throttleOnLo = 0x066B, .throttleOffHi = 0x066C,
     .throttleOffLo = 0x066D, .state = 0x0381, .temperature = 0x03BE, .name = 0x0633,
     .rsoc = 0x03B0, .voltage = 0x03B2, .remaining = 0x03B4, .fullCharge = 0x03B6,
     .designCapacity = 0x03F0, .mode = 0x03B8, .status = 0x03BA, .current = 0x03BC,
     .chargingCurrent = 0x03C0, .chargingVoltage = 0x03C2, .designVoltage = 0x0000,
     .cycleCount = 0x0000, .packConfig = 0x06C1},
    {.throttleOnHi = 0x066E, .throttleOnLo = 0x066F, .throttleOffHi = 0x0670,
     .throttleOffLo = 0x0671, .state = 0x0382, .temperature = 0x03DE, .name = 0x063D,
     .rsoc = 0x03D0, .voltage = 0x03D2, .remaining = 0x03D4, .fullCharge = 0x03D6,
     .designCapacity = 0x03F8, .mode = 0x03D8, .status = 0x03DA, .current = 0x03DC,
     .chargingCurrent = 0x03E0, .chargingVoltage = 0x03E2, .designVoltage = 0x03FA,
     .cycleCount = 0x03E4, .packConfig = 0x06E1},
};
// clang-format on
}  // namespace
// slot must be below kBatterySlots; the index is not checked.
const BatteryMap& MapOf(std::size_t slot) { return kMaps[slot]; }
}  // namespace ec

namespace {

const Profile& ProfileOf(const MachineState& state) { return ProfileAt(state.config.profile); }

// Takes a first-layout address, so callers never add the layout shift themselves.
void PutByte(MachineState& state, std::uint16_t firstLayoutAddress, std::uint8_t value) {
  state.ecRam[LayoutAddress(state, firstLayoutAddress)] = value;
}

// Stores the low byte first, and the 16-bit sum keeps a+1 inside the address space. Set-point
// words use the opposite byte order; see SetPointWord.
void PutWord(MachineState& state, std::uint16_t firstLayoutAddress, std::uint16_t value) {
  const std::uint16_t a = LayoutAddress(state, firstLayoutAddress);
  state.ecRam[a] = static_cast<std::uint8_t>(value & 0xFF);
  state.ecRam[static_cast<std::uint16_t>(a + 1)] = static_cast<std::uint8_t>(value >> 8);
}

void MirrorBattery(MachineState& state, std::size_t index) {
  const BatterySlot& slot = state.slots[index];
  const ec::BatteryMap& map = ec::MapOf(index);
  // A pack that exists but is absent mirrors zeros everywhere, so removing it clears its stale
  // readings.
  const bool present = slot.exists && slot.present;
  const PackReadings& r = slot.readings;
  const PackIdentity& id = slot.identity;
  PutByte(state, map.state, present ? r.stateByte : 0);
  PutWord(state, map.temperature, present ? r.temperatureDeciKelvin : 0);
  // Ten name bytes are mirrored as characters, with no terminator.
  for (std::size_t i = 0; i < 10; ++i) {
    PutByte(state, static_cast<std::uint16_t>(map.name + i),
            present ? static_cast<std::uint8_t>(id.manufacturerName[i]) : 0);
  }
  PutWord(state, map.rsoc, present ? r.relativeStateOfCharge : 0);
  PutWord(state, map.voltage, present ? r.voltage : 0);
  PutWord(state, map.remaining, present ? r.remaining : 0);
  PutWord(state, map.fullCharge, present ? r.fullCharge : 0);
  PutWord(state, map.designCapacity, present ? id.designCapacity : 0);
  PutWord(state, map.mode, present ? r.mode : 0);
  PutWord(state, map.status, present ? r.status : 0);
  // The signed current is stored as its two's-complement bit pattern, so a 500 mA discharge (-500)
  // reads 0xFE0C.
  PutWord(state, map.current, present ? static_cast<std::uint16_t>(r.current) : 0);
  PutWord(state, map.chargingCurrent, present ? r.chargingCurrent : 0);
  PutWord(state, map.chargingVoltage, present ? r.chargingVoltage : 0);
  // Only the first layout mirrors design voltage and cycle count, and only for battery 2.
  if (!IsSecondLayout(state)) {
    if (map.designVoltage != 0) PutWord(state, map.designVoltage, present ? id.designVoltage : 0);
    if (map.cycleCount != 0) PutWord(state, map.cycleCount, present ? r.cycleCount : 0);
  }
  // Series cells go in the high nibble and parallel cells in the low nibble; 3 series by 2
  // parallel gives 0x32.
  PutByte(state, map.packConfig,
          present ? static_cast<std::uint8_t>((id.seriesCells << 4) | id.parallelCells) : 0);
}

}  // namespace

bool IsSecondLayout(const MachineState& state) { return ProfileOf(state).secondLayout; }

// For example, the first-layout state byte at 0x0381 moves to 0xF781 on a second-layout profile.
std::uint16_t LayoutAddress(const MachineState& state, std::uint16_t firstLayoutAddress) {
  return IsSecondLayout(state)
             ? static_cast<std::uint16_t>(firstLayoutAddress + ec::kSecondLayoutShift)
             : firstLayoutAddress;
}

std::uint16_t BlockCountAddress(const MachineState& state) {
  if (!IsSecondLayout(state)) return 0x023C;
  // Firmware of class KL/AP keeps the count one byte lower than class SL firmware.
  const char* version = ProfileOf(state).version;
  // Reads version characters 2 and 3, so the profile version must hold at least four characters.
  const bool sl = version[2] == 'S' && version[3] == 'L';
  return sl ? 0xEC3D : 0xEC3C;
}

std::uint16_t BlockDataAddress(const MachineState& state) {
  // The first-layout count sits 0x20 above the start of the data (0x021C + 32 = 0x023C), just past
  // the largest 32-byte block.
  return IsSecondLayout(state) ? 0xEC1C : 0x021C;
}

// Unlike PutWord, the high byte comes from the hi address. For example, 0x066A = 0xF8 and 0x066B =
// 0x2F give 0xF82F, which is a 2000 mA set-point.
std::uint16_t SetPointWord(const MachineState& state, std::size_t slot, bool throttleOn) {
  const ec::BatteryMap& map = ec::MapOf(slot);
  const std::uint16_t hi = LayoutAddress(state, throttleOn ? map.throttleOnHi : map.throttleOffHi);
  const std::uint16_t lo = LayoutAddress(state, throttleOn ? map.throttleOnLo : map.throttleOffLo);
  return static_cast<std::uint16_t>(state.ecRam[hi] << 8 | state.ecRam[lo]);
}

// Stores the word exactly as given, so callers must pass the complemented form, not milliamps.
void StoreSetPointWord(MachineState& state, std::size_t slot, bool throttleOn, std::uint16_t word) {
  const ec::BatteryMap& map = ec::MapOf(slot);
  state.ecRam[LayoutAddress(state, throttleOn ? map.throttleOnHi : map.throttleOffHi)] =
      static_cast<std::uint8_t>(word >> 8);
  state.ecRam[LayoutAddress(state, throttleOn ? map.throttleOnLo : map.throttleOffLo)] =
      static_cast<std::uint8_t>(word & 0xFF);
}

void UpdateThrottleStatus(MachineState& state) {
  // Starts from the previous byte, so a battery's bit keeps its state while the discharge lies
  // between the off and on thresholds.
  std::uint8_t bits = state.config.throttleStatus;
  bool hot = false;
  for (std::size_t i = 0; i < kBatterySlots; ++i) {
    const BatterySlot& slot = state.slots[i];
    const std::uint8_t bit = static_cast<std::uint8_t>(1u << i);
    if (!slot.exists || !slot.present) {
      bits = static_cast<std::uint8_t>(bits & ~bit);
      continue;
    }
    // Set-point in mA = 0xFFFF - stored word; a stored 0 never throttles.
    const std::uint16_t onWord = SetPointWord(state, i, true);
    const std::uint16_t offWord = SetPointWord(state, i, false);
    // Charging or idle counts as zero discharge, so only a drain can set a bit.
    const int discharge = slot.readings.current < 0 ? -slot.readings.current : 0;
    if (onWord == 0) {
      bits = static_cast<std::uint8_t>(bits & ~bit);
    } else if (discharge > 0xFFFF - onWord) {
      bits |= bit;
    } else if (offWord == 0 || discharge < 0xFFFF - offWord) {
      bits = static_cast<std::uint8_t>(bits & ~bit);
    }
    // The limit comes from character 7 of the manufacturer name, and 255 means no limit. A reading
    // of 3231 deciKelvin gives (3231 - 2731) / 10 = 50.0 °C.
    const std::uint16_t limit = ThrottleTemperatureFromChar(slot.identity.manufacturerName[7]);
    const double celsius = (slot.readings.temperatureDeciKelvin - 2731) / 10.0;
    if (limit != 255 && celsius > limit) hot = true;
  }
  // Bit 2 is set while any present pack is over its limit; bits 0 and 1 belong to batteries 1 and
  // 2.
  bits = static_cast<std::uint8_t>(hot ? (bits | 0x04) : (bits & ~0x04));
  state.config.throttleStatus = bits;
}

void RefreshEcMirror(MachineState& state) {
  const Profile& profile = ProfileOf(state);
  // For example, AC plugged in with only battery 2 present gives 0x01 | 0x04 = 0x05.
  std::uint8_t power = state.config.acPlugged ? 0x01 : 0x00;
  for (std::size_t i = 0; i < kBatterySlots; ++i) {
    if (state.slots[i].exists && state.slots[i].present)
      power |= static_cast<std::uint8_t>(0x02 << i);
    // Mirrors every slot, present or not, so absent packs are zeroed.
    MirrorBattery(state, i);
  }
  PutByte(state, ec::kPowerState, power);
  PutByte(state, ec::kThrottleStatus, state.config.throttleStatus);

  // S3 and D3: the pack voltage the EC last recorded in those states and the drain there. A
  // drain is a discharge, so the current words are negative (two's complement), as the EC
  // reports every discharge current.
  const BatterySlot& source = state.slots[0].present ? state.slots[0] : state.slots[1];
  // Uses battery 1 when it is present, otherwise battery 2. With neither present, the voltage and
  // both drains are 0.
  const std::uint16_t voltage = source.present ? source.readings.voltage : 0;
  // stepCount % 7 runs from 0 to 6, so the S3 drain spans 180 to 186 mA and the D3 drain 35 to 38
  // mA. A drain of 180 mA is stored as 0xFF4C.
  const int wobble = static_cast<int>(state.clock.stepCount % 7);
  const auto drain = [&](int milliamps) {
    return static_cast<std::uint16_t>(source.present ? -milliamps : 0);
  };
  PutWord(state, ec::kS3Voltage, voltage);
  PutWord(state, static_cast<std::uint16_t>(ec::kS3Voltage + 2), drain(180 + wobble));
  PutWord(state, static_cast<std::uint16_t>(ec::kS3Voltage + 4), voltage);
  PutWord(state, static_cast<std::uint16_t>(ec::kS3Voltage + 6), drain(35 + wobble / 2));

  // The chip ID is big-endian. The second layout writes 0xFFFF at the first-layout address and
  // puts the real ID at kChipIdSecond; the revision byte sits at the same address in both layouts.
  if (profile.secondLayout) {
    state.ecRam[ec::kChipId] = 0xFF;
    state.ecRam[ec::kChipId + 1] = 0xFF;
    state.ecRam[ec::kChipIdSecond] = static_cast<std::uint8_t>(profile.chipId >> 8);
    state.ecRam[ec::kChipIdSecond + 1] = static_cast<std::uint8_t>(profile.chipId & 0xFF);
  } else {
    state.ecRam[ec::kChipId] = static_cast<std::uint8_t>(profile.chipId >> 8);
    state.ecRam[ec::kChipId + 1] = static_cast<std::uint8_t>(profile.chipId & 0xFF);
  }
  state.ecRam[ec::kChipRevision] = profile.chipRevision;
}

std::uint8_t EcRamRead(const MachineState& state, std::uint16_t address) {
  return state.ecRam[address];
}

void EcRamWrite(MachineState& state, std::uint16_t address, std::uint8_t value) {
  // Addresses here are absolute and do not pass through LayoutAddress. Writes to the chip ID and
  // revision (0x2000 to 0x2002) are dropped in both layouts. The second layout also drops writes
  // to its ID copy and to the busy byte, which the SMBus code sets directly in ecRam.
  const bool second = IsSecondLayout(state);
  if (address >= ec::kChipId && address <= ec::kChipRevision) return;
  if (second && (address == ec::kChipIdSecond || address == ec::kChipIdSecond + 1 ||
                 address == ec::kSmbusBusy)) {
    return;
  }
  state.ecRam[address] = value;
}

void EffectiveVersion(const MachineState& state, char out[9]) {
  // Copies eight characters and adds the terminator, so the profile's version text does not need
  // one of its own.
  std::memcpy(out, ProfileOf(state).version, 8);
  out[8] = '\0';
  if (state.config.faults & FaultBit(Fault::kBadVersion)) out[5] = '\x1B';  // an escape in the text
}

void BuildRom(MachineState& state) {
  // Any byte that no later step writes stays 0xFF, including the signature when kRomNoSignature is
  // set.
  std::memset(state.ecRom, 0xFF, sizeof state.ecRom);
  // The whole image moves up by 0x1000 in the second layout, so kRomSignature lands at 0x110B.
  const std::uint16_t base = IsSecondLayout(state) ? ec::kRomSecondShift : 0;
  // A reset vector and some code-like bytes ahead of the identification block.
  for (std::uint16_t i = 0; i < 0x100; ++i) {
    state.ecRom[base + i] = static_cast<std::uint8_t>((i * 37 + 0x5A) & 0xFF);
  }
  const char header[] = "EC-FIRMWARE";  // 11 bytes up to the signature
  // The header fills 0x100 to 0x10A and the signature 0x10B to 0x10C. Eleven date bytes follow at
  // 0x10D to 0x117, then eight version bytes from 0x118 (kRomVersion).
  std::memcpy(&state.ecRom[base + 0x100], header, 11);
  if (!(state.config.faults & FaultBit(Fault::kRomNoSignature))) {
    state.ecRom[base + ec::kRomSignature] = 'N';
    state.ecRom[base + ec::kRomSignature + 1] = 'V';
  }
  const char date[] = "20241105\0\0\0";  // build date, padding up to the version
  std::memcpy(&state.ecRom[base + 0x10D], date, 11);
  char version[9];
  EffectiveVersion(state, version);
  // Built from EffectiveVersion, so the bad-version fault shows in the ROM as well as in the
  // mailbox answer.
  std::memcpy(&state.ecRom[base + ec::kRomVersion], version, 8);
}

std::uint8_t EcRomRead(const MachineState& state, std::uint16_t address) {
  return state.ecRom[address];
}

}  // namespace vnb
