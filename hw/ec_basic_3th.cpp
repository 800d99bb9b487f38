/*
 * Reads the EC's identity straight from EC RAM and ROM through the calls that tolerate empty
 * entries, with `alternateMap` choosing between two address layouts. GetVersionString builds a
 * version text from ROM bytes and copies it to both `out` and `versionText`. On projects whose
 * class is kProjectClassKl or later, it then asks the EC for the text one byte per extended
 * command and uses that reply when it is not empty.
 */
#include "hw/ec_basic_3th.h"

#include "abi/ec_library.h"
#include "hw/ec_calls.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace hw {
namespace {

constexpr std::uint16_t kRomVersionString = 0x118;
constexpr std::uint16_t kRomSignature = 0x10B;
constexpr std::uint16_t kSecondLayoutRomOffset = 0x1000;
// The re-read fills the caller's 32-byte buffer: at most 31 bytes and a terminator.
constexpr std::size_t kMaxExtendedVersionLength = kVersionBufferSize - 1;

bool IsHexDigit(std::uint8_t byte) { return std::isxdigit(byte) != 0; }

}  // namespace

// Always reports ready; nothing is queried.
std::uint8_t EcBasic3th::GetEcState() { return 1; }

std::uint16_t EcBasic3th::GetChipId() {
  // The high byte comes first: 0x55 at 0x2000 and 0x70 at 0x2001 give 0x5570.
  const std::uint16_t first = alternateMap ? 0xFF1E : 0x2000;
  const std::uint8_t high = EcRamRead(first);
  const std::uint8_t low = EcRamRead(static_cast<std::uint16_t>(first + 1));
  return static_cast<std::uint16_t>((high << 8) | low);
}

std::uint8_t EcBasic3th::GetChipRevision() { return EcRamRead(0x2002); }

char* EcBasic3th::GetVersionString(char* out) {
  const std::uint16_t offset = alternateMap ? kSecondLayoutRomOffset : 0;
  std::uint8_t rom[8];
  for (std::uint16_t i = 0; i < 8; ++i)
    rom[i] = EcRomRead(static_cast<std::uint16_t>(kRomVersionString + offset + i));
  const std::uint8_t signature0 = EcRomRead(static_cast<std::uint16_t>(kRomSignature + offset));
  const std::uint8_t signature1 = EcRomRead(static_cast<std::uint16_t>(kRomSignature + offset + 1));

  char result[9] = {};
  if (signature0 == 'N' && signature1 == 'V') {
    // With the "NV" signature, eight bytes are kept when the last two are hex digits, else six:
    // "12AB34CD" stays whole, "12AB34" followed by two other bytes keeps six.
    const std::size_t length = IsHexDigit(rom[6]) && IsHexDigit(rom[7]) ? 8 : 6;
    std::memcpy(result, rom, length);  // a zero byte ends the string
  } else {
    // Without the signature, six equal leading bytes show as "FFFFFF"; otherwise the first three
    // bytes print in hex, so 0x12 0x34 0x56 gives "123456".
    bool allEqual = true;
    for (int i = 1; i < 6; ++i) allEqual = allEqual && rom[i] == rom[0];
    if (allEqual) {
      std::strcpy(result, "FFFFFF");
    } else {
      std::snprintf(result, sizeof result, "%02X%02X%02X", rom[0], rom[1], rom[2]);
    }
  }
  // `out` must hold kVersionBufferSize bytes.
  std::snprintf(out, kVersionBufferSize, "%s", result);
  std::memset(versionText, 0, sizeof versionText);
  std::strncpy(versionText, out, sizeof versionText - 1);

  if (GetProjectClass() >= kProjectClassKl) {
    std::size_t i = 0;
    // Character i is asked for at index kExtCmdVersionIndexBase + i; a failed command counts as a
    // zero byte and ends the text.
    for (; i < kMaxExtendedVersionLength; ++i) {
      EcExtCmdBlock block{};
      block.command = kExtCmdVersionReread;
      block.writeCount = 1;
      block.readCount = 1;
      block.data[0] = static_cast<std::uint8_t>(kExtCmdVersionIndexBase + i);
      if (!EcExtCommand(block)) block.data[0] = 0;
      out[i] = static_cast<char>(block.data[0]);
      if (block.data[0] == 0) break;
    }
    out[i] = '\0';  // an EC that never sends a zero byte still leaves a terminated text
    // An empty reply leaves `out` empty but keeps the ROM-derived text in `versionText`.
    if (out[0] != '\0') {
      std::memset(versionText, 0, sizeof versionText);
      std::strncpy(versionText, out, sizeof versionText - 1);
    }
  }
  return out;
}

std::uint8_t EcBasic3th::ReadByte(std::uint16_t address) { return EcRamRead(address); }

void EcBasic3th::WriteByte(std::uint16_t address, std::uint8_t value) {
  EcRamWrite(address, value);
}

}  // namespace hw
