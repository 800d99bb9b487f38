/*
 * Answers I2C frames from the host against the shared machine state. A one-byte identify frame
 * returns up to 8 bytes of the effective version. An EC-RAM frame reads or writes one byte at a
 * 16-bit address. A one-byte battery frame returns a block of little-endian words that
 * BuildI2cBatteryBlock fills from slot 0's readings, its identity and the machine config.
 * I2cExchange zeroes the reply before anything else, so bytes a branch leaves unwritten read 0,
 * and any other frame shape returns false.
 */
#include "vnb/machine/i2c_slave.h"

#include "vnb/machine/ec_map.h"
#include "vnb/machine/profiles.h"

#include <cmath>
#include <cstring>

namespace vnb {
namespace {

constexpr std::uint8_t kFrameIdentify = 0xEC;
constexpr std::uint8_t kFrameEcRam = 0xD0;
constexpr std::uint8_t kEcRamRead = 0x08;
constexpr std::uint8_t kEcRamWrite = 0x09;
constexpr std::uint8_t kFrameBatteryBlock = 0x81;

// Stores value little-endian at byte 2 * word, so 0x1234 as word 3 puts 0x34 in out[6] and 0x12 in
// out[7].
void PutWord(std::uint8_t* out, std::size_t word, std::uint16_t value) {
  out[2 * word] = static_cast<std::uint8_t>(value & 0xFF);
  out[2 * word + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Gives a 2-bit code for bits 5-4 of word 23: constant current 1, constant voltage 2, full 3, and
// idle or discharging 0.
std::uint16_t ChargeField(const BatterySlot& slot) {
  switch (slot.physics.phase) {
    case PackPhase::kConstantCurrent:
      return 1;
    case PackPhase::kConstantVoltage:
      return 2;
    case PackPhase::kFull:
      return 3;
    default:
      return 0;
  }
}

}  // namespace

void BuildI2cBatteryBlock(const MachineState& state, std::uint8_t* out) {
  // Words 27 and any words past 30 are never written, so they stay 0; the highest bytes written
  // are 60 and 61, for word 30.
  std::memset(out, 0, kI2cBatteryBlockSize);
  const BatterySlot& slot = state.slots[0];
  const PackReadings& r = slot.readings;
  const PackIdentity& id = slot.identity;
  const Profile& profile = ProfileAt(state.config.profile);
  PutWord(out, 0, r.status);
  PutWord(out, 1, r.mode);
  PutWord(out, 2, id.serialNumber);
  // Converts deci-Kelvin to whole degrees Celsius, rounded: 2986 gives 25.5 and then 26.
  PutWord(out, 3, static_cast<std::uint16_t>(std::lround((r.temperatureDeciKelvin - 2731) / 10.0)));
  PutWord(out, 4, r.voltage);
  PutWord(out, 5, r.cellVoltage[0]);
  PutWord(out, 6, r.cellVoltage[1]);
  PutWord(out, 7, r.cellVoltage[2]);
  PutWord(out, 8, r.remaining);
  PutWord(out, 9, r.fullCharge);
  // The signed current goes out as its 16-bit two's complement, so -1500 mA is sent as 0xFA24.
  PutWord(out, 10, static_cast<std::uint16_t>(r.current));
  PutWord(out, 11, r.runTimeToEmpty);
  PutWord(out, 12, static_cast<std::uint16_t>(r.averageCurrent));
  PutWord(out, 13, r.relativeStateOfCharge);
  PutWord(out, 14, r.absoluteStateOfCharge);
  PutWord(out, 15, r.averageTimeToEmpty);
  PutWord(out, 16, r.averageTimeToFull);
  PutWord(out, 17, r.maxError);
  PutWord(out, 18, id.designVoltage);
  PutWord(out, 19, r.cellVoltage[3]);
  // Series count in the high nibble and parallel count in the low one, so 3S2P gives 0x32.
  PutWord(out, 20, static_cast<std::uint16_t>(id.seriesCells << 4 | id.parallelCells));
  PutWord(out, 21, r.cycleCount);
  PutWord(out, 22, id.manufactureDate);
  // Bits 13-6: power source (1 USB-C, 2 adapter, 0 none); bits 5-4: charge phase; bit 0 present.
  const std::uint16_t source =
      state.config.acPlugged ? static_cast<std::uint16_t>(profile.acSource) : 0;
  // An adapter (2) in constant current gives 2 << 6 | 1 << 4 | 1 = 0x91.
  PutWord(out, 23, static_cast<std::uint16_t>(source << 6 | ChargeField(slot) << 4 | 1));
  PutWord(out, 24, SetPointWord(state, 0, true));
  PutWord(out, 25, SetPointWord(state, 0, false));
  PutWord(out, 26, state.config.throttleStatus);
  PutWord(out, 28, id.designCapacity);
  PutWord(out, 29, r.chargingCurrent);
  PutWord(out, 30, r.chargingVoltage);
}

bool I2cExchange(MachineState& state, const std::uint8_t* frame, std::size_t frameLength,
                 std::uint8_t* reply, std::size_t replyLength) {
  // Rejects an empty frame before frame[0] is read.
  if (frameLength == 0) return false;
  if (replyLength > 0) std::memset(reply, 0, replyLength);
  if (frame[0] == kFrameIdentify && frameLength == 1) {
    char version[9];
    EffectiveVersion(state, version);
    // At most 8 version bytes are copied, and never more than replyLength.
    std::memcpy(reply, version, replyLength < 8 ? replyLength : 8);
    return true;
  }
  if (frame[0] == kFrameEcRam && frameLength >= 4) {
    // Address low byte first: the frame D0 08 34 12 reads EC RAM at 0x1234.
    const auto address = static_cast<std::uint16_t>(frame[2] | frame[3] << 8);
    // A read needs exactly 4 bytes and a write exactly 5; a read with replyLength 0 still succeeds
    // but returns nothing.
    if (frame[1] == kEcRamRead && frameLength == 4) {
      if (replyLength > 0) reply[0] = EcRamRead(state, address);
      return true;
    }
    if (frame[1] == kEcRamWrite && frameLength == 5) {
      EcRamWrite(state, address, frame[4]);
      return true;
    }
    // An EC-RAM frame with any other sub-command or length fails.
    return false;
  }
  if (frame[0] == kFrameBatteryBlock && frameLength == 1) {
    if (!state.slots[0].exists || !state.slots[0].present) return false;  // no pack data to give
    std::uint8_t block[kI2cBatteryBlockSize];
    BuildI2cBatteryBlock(state, block);
    // A short reply gets the start of the block; when the reply is longer than the block, the
    // bytes past it stay zero from the memset.
    std::memcpy(reply, block,
                replyLength < kI2cBatteryBlockSize ? replyLength : kI2cBatteryBlockSize);
    return true;
  }
  return false;
}

}  // namespace vnb
