// The EC's SMBus host controller, reached with the extended commands of abi/ec_library.h that
// write and read its registers and start a transaction. It talks to the first battery's
// smart-battery slave. A started transaction runs for a short while; in the second layout the EC
// shows it in the busy byte. Any other host request than polling that byte waits for the
// transaction to end.
#pragma once

#include "abi/ec_library.h"
#include "vnb/machine/machine_state.h"

#include <cstdint>

namespace vnb {

namespace smbus {
inline constexpr std::int64_t kTransactionNs = 2'000'000;  // 2 ms on the bus
}  // namespace smbus

void SmbusWriteRegister(MachineState& state, std::uint8_t reg, std::uint8_t value);
std::uint8_t SmbusReadRegister(const MachineState& state, std::uint8_t reg);
void SmbusStart(MachineState& state, std::int64_t nowNs);
// Completes the running transaction when it is due, or at once when `force` is set (a host
// request that has to wait for it). A stuck controller never completes.
void SmbusPoll(MachineState& state, std::int64_t nowNs, bool force);

}  // namespace vnb
