// SMBus numbers shared by every path that reaches the Smart Battery: the protocol numbers the
// EC's SMBus controller and the firmware's ACPI exchange buffer both take, and the battery's
// slave address.
#pragma once

#include <cstdint>

inline constexpr std::uint8_t kSmbusProtocolReadByte = 0x07;
inline constexpr std::uint8_t kSmbusProtocolReadWord = 0x09;
inline constexpr std::uint8_t kSmbusProtocolReadBlock = 0x0B;

// The Smart Battery's slave address as the controllers take it (the 7-bit address 0x0B shifted).
inline constexpr std::uint8_t kSmartBatteryAddress = 0x16;
