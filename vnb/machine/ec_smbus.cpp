/*
 * Simulates the EC's SMBus host controller in two steps. SmbusStart works out the whole answer at
 * once from battery 1's smart-battery model and parks it in resultData with a due time. SmbusPoll
 * later publishes it, into the data registers for byte and word reads or into EC RAM at the block
 * addresses for block reads, and then clears the busy byte. Register reads and writes touch only
 * the register file.
 */
#include "vnb/machine/ec_smbus.h"

#include "vnb/machine/ec_map.h"
#include "vnb/machine/profiles.h"
#include "vnb/machine/smart_battery.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace vnb {
namespace {

// The busy byte exists only in the second layout; on first-layout profiles this does nothing.
void SetBusy(MachineState& state, bool busy) {
  if (IsSecondLayout(state)) state.ecRam[ec::kSmbusBusy] = busy ? 1 : 0;
}

}  // namespace

void SmbusWriteRegister(MachineState& state, std::uint8_t reg, std::uint8_t value) {
  state.smbus.registers[reg] = value;
}

std::uint8_t SmbusReadRegister(const MachineState& state, std::uint8_t reg) {
  return state.smbus.registers[reg];
}

void SmbusStart(MachineState& state, std::int64_t nowNs) {
  SmbusController& c = state.smbus;
  const std::uint8_t protocol = c.registers[kEcSmbusProtocol];
  const std::uint8_t address = c.registers[kEcSmbusAddress];
  const std::uint8_t command = c.registers[kEcSmbusCommand];
  const bool block = protocol == kSmbusProtocolReadBlock;

  c.running = 1;
  c.registers[kEcSmbusStatus] = 0;
  c.registers[kEcSmbusDataLow] = 0;
  c.registers[kEcSmbusDataHigh] = 0;
  SetBusy(state, true);

  // The second layout's firmware takes the length the host asked for from the count byte.
  std::uint8_t requested = 32;
  // For example, a host count of 8 trims the block to 8 bytes, a count of 0 keeps 32, and a count
  // of 40 is capped at 32.
  if (block && IsSecondLayout(state)) {
    const std::uint8_t asked = state.ecRam[BlockCountAddress(state)];
    if (asked != 0) requested = std::min<std::uint8_t>(asked, 32);
  }
  // Zeroed at the start, so the host reads a count of 0 until SmbusPoll writes the real one.
  if (block) state.ecRam[BlockCountAddress(state)] = 0;

  // Leaves running set with resultValid 0 and an unreachable due time, so SmbusPoll never
  // completes and the busy byte stays 1.
  if (state.config.faults & FaultBit(Fault::kSmbusBusyStuck)) {
    c.resultValid = 0;
    c.dueNs = std::numeric_limits<std::int64_t>::max();
    return;
  }

  c.resultValid = 1;
  c.resultStatus = kEcSmbusStatusDone;
  c.resultCount = 0;
  std::memset(c.resultData, 0, sizeof c.resultData);
  const bool known =
      protocol == kSmbusProtocolReadByte || protocol == kSmbusProtocolReadWord || block;
  SbsAnswer answer;
  // Only battery 1 at the smart-battery address is asked; in every other case answer keeps its
  // default value.
  if (known && address == kSmartBatteryAddress && state.slots[0].exists)
    answer = SbsRead(state.slots[0], command);
  // A block answer to a word read, or a word answer to a block read, is reported as an error.
  if (!answer.ok || answer.isBlock != block) {
    c.resultStatus = kEcSmbusStatusDone | kEcSmbusStatusError;
  } else if (block) {
    c.resultCount = std::min(answer.count, requested);
    std::memcpy(c.resultData, answer.block, c.resultCount);
  } else {
    c.resultData[0] = static_cast<std::uint8_t>(answer.word & 0xFF);
    c.resultData[1] = static_cast<std::uint8_t>(answer.word >> 8);
  }
  // The bus runs in the EC's own time, whatever the battery model's clock does.
  c.dueNs = nowNs + smbus::kTransactionNs;
}

void SmbusPoll(MachineState& state, std::int64_t nowNs, bool force) {
  SmbusController& c = state.smbus;
  if (!c.running || !c.resultValid) return;  // idle, or stuck for good
  if (!force && nowNs < c.dueNs) return;
  c.running = 0;
  c.resultValid = 0;
  c.registers[kEcSmbusStatus] = c.resultStatus;
  // Reads the protocol register as it stands at completion to choose where the result goes.
  if (c.registers[kEcSmbusProtocol] == kSmbusProtocolReadBlock) {
    const std::uint16_t data = BlockDataAddress(state);
    for (std::uint8_t i = 0; i < c.resultCount; ++i) {
      state.ecRam[static_cast<std::uint16_t>(data + i)] = c.resultData[i];
    }
    state.ecRam[BlockCountAddress(state)] = c.resultCount;
  } else {
    c.registers[kEcSmbusDataLow] = c.resultData[0];
    c.registers[kEcSmbusDataHigh] = c.resultData[1];
  }
  SetBusy(state, false);
}

}  // namespace vnb
