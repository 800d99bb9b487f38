/*
 * Turns single identification characters into numbers and builds the two stock pack identities.
 * The three FromChar functions compute a value from a character's position within a range and
 * return 0 for any character outside their ranges. PackConfigChar maps a series/parallel pair to a
 * letter, or '?' when the pair is not in its table. StockPack uses it to fill in the tenth name
 * character of each stock pack.
 */
#include "vnb/machine/identity.h"

#include <cstring>

namespace vnb {

// Digits step by 250 and 'A' gives 2500; upper case from 'B' steps by 500 from 3000, and lower
// case steps by 500 from 2750. So '4' gives 1000, 'C' gives 3500 and 'b' gives 3250.
std::uint16_t ThrottleCurrentFromChar(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint16_t>(250 * (c - '0'));
  if (c == 'A') return 2500;
  if (c >= 'B' && c <= 'Z') return static_cast<std::uint16_t>(3000 + 500 * (c - 'B'));
  if (c >= 'a' && c <= 'z') return static_cast<std::uint16_t>(2750 + 500 * (c - 'a'));
  return 0;
}

// '1' to '8' give 50 to 85 in steps of 5; '9' gives 255.
std::uint16_t ThrottleTemperatureFromChar(char c) {
  if (c == '0') return 0;
  if (c >= '1' && c <= '8') return static_cast<std::uint16_t>(50 + 5 * (c - '1'));
  if (c == '9') return 255;
  return 0;
}

// Upper case runs from 200 in steps of 10 and lower case sits 5 above it, so 'A' gives 200, 'a'
// 205 and 'c' 225.
std::uint16_t VeryLowVoltageFromChar(char c) {
  if (c >= 'A' && c <= 'M') return static_cast<std::uint16_t>(200 + 10 * (c - 'A'));
  if (c >= 'a' && c <= 'm') return static_cast<std::uint16_t>(205 + 10 * (c - 'a'));
  return 0;
}

// A linear search: 3S2P gives 'E' and 4S1P gives 'C'; a pair not in the table, such as 1S1P, gives
// '?'.
char PackConfigChar(std::uint8_t series, std::uint8_t parallel) {
  struct Entry {
    std::uint8_t series, parallel;
    char c;
  };
  static const Entry kTable[] = {
      {.series = 2, .parallel = 1, .c = 'A'}, {.series = 3, .parallel = 1, .c = 'B'},
      {.series = 4, .parallel = 1, .c = 'C'}, {.series = 2, .parallel = 2, .c = 'D'},
      {.series = 3, .parallel = 2, .c = 'E'}, {.series = 4, .parallel = 2, .c = 'F'},
      {.series = 2, .parallel = 3, .c = 'G'}, {.series = 3, .parallel = 3, .c = 'H'},
      {.series = 4, .parallel = 3, .c = 'I'}, {.series = 3, .parallel = 4, .c = 'J'},
  };
  for (const Entry& e : kTable) {
    if (e.series == series && e.parallel == parallel) return e.c;
  }
  return '?';
}

namespace {

// Zeroes the whole field and copies at most size - 1 bytes, so longer text is cut short and the
// result always ends in a NUL.
void SetText(char* out, std::size_t size, const char* text) {
  std::memset(out, 0, size);
  std::memcpy(out, text, strnlen(text, size - 1));
}

}  // namespace

// Slot 0 gets one pack; every other index gets the 4S1P pack.
PackIdentity StockPack(std::size_t slot) {
  PackIdentity id{};
  if (slot == 0) {
    // "NV" key words, revision 1, gauge '5', battery id "A2", 5.0 A, 70 C, 3.0 V, then the
    // configuration character of the cells below.
    id.seriesCells = 3;
    id.parallelCells = 2;
    // Ten characters and a NUL fit manufacturerName[11]; the '?' at index 9 is replaced by the
    // configuration character.
    char name[11] = "NV15A2F5K?";
    name[9] = PackConfigChar(id.seriesCells, id.parallelCells);
    SetText(id.manufacturerName, sizeof id.manufacturerName, name);
    SetText(id.deviceName, sizeof id.deviceName, "VX3S44A");
    SetText(id.chemistry, sizeof id.chemistry, "LTS0");  // cylindrical Li-ion cells
    id.designCapacity = 4400;
    id.designVoltage = 11100;
    id.ccCurrent = 2200;
    id.cellChargeVoltage = 4200;
    id.serialNumber = 0x1A2B;
    // (2024 - 1980) * 512 + 3 * 32 + 14 = 22528 + 96 + 14 = 22638.
    id.manufactureDate = static_cast<std::uint16_t>((2024 - 1980) * 512 + 3 * 32 + 14);
    // The offsets 9, -4 and -5 sum to zero; the fourth cell, which this 3S pack does not have, is
    // 0.
    id.cellImbalance[0] = 9;
    id.cellImbalance[1] = -4;
    id.cellImbalance[2] = -5;
    id.cellImbalance[3] = 0;
  } else {
    // Revision 1, gauge '8', battery id "7H", 3.0 A, 75 C, 3.05 V.
    id.seriesCells = 4;
    id.parallelCells = 1;
    char name[11] = "NV187HB6k?";
    name[9] = PackConfigChar(id.seriesCells, id.parallelCells);
    SetText(id.manufacturerName, sizeof id.manufacturerName, name);
    SetText(id.deviceName, sizeof id.deviceName, "VX4S28B");
    SetText(id.chemistry, sizeof id.chemistry, "PGD1");  // prismatic Li-ion cells
    id.designCapacity = 2800;
    id.designVoltage = 14800;
    id.ccCurrent = 1400;
    id.cellChargeVoltage = 4200;
    id.serialNumber = 0x0C4F;
    // 43 * 512 + 352 + 2 = 22370; the cell offsets -6 + 3 + 7 - 4 also sum to zero.
    id.manufactureDate = static_cast<std::uint16_t>((2023 - 1980) * 512 + 11 * 32 + 2);
    id.cellImbalance[0] = -6;
    id.cellImbalance[1] = 3;
    id.cellImbalance[2] = 7;
    id.cellImbalance[3] = -4;
  }
  return id;
}

}  // namespace vnb
