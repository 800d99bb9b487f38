/*
 * Decodes single identification characters into display text, using only each character's low
 * byte. Table decoders scan a fixed list through Lookup and fall back to kUnknown. The numeric
 * decoders compute a value from the character's distance to the start of its range and format it
 * through Printf.
 */
#include "interp/identification_decoders.h"

#include <cstdio>
#include <initializer_list>
#include <utility>

namespace interp {
namespace {

constexpr wchar_t kUnknown[] = L"Unknow";

unsigned char LowByte(wchar_t c) {
  return static_cast<unsigned char>(static_cast<unsigned>(c) & 0xFFu);
}

using Entry = std::pair<unsigned char, const wchar_t*>;

// Scans the list in order; the first entry with the key wins, and a key missing from the list
// gives kUnknown.
std::wstring Lookup(wchar_t c, std::initializer_list<Entry> table) {
  const unsigned char key = LowByte(c);
  for (const Entry& entry : table) {
    if (entry.first == key) return entry.second;
  }
  return kUnknown;
}

// Formats into a 32-byte narrow buffer and widens each byte unchanged. The output is cut at 31
// characters, and a negative snprintf result yields an empty string.
template <typename... Args>
std::wstring Printf(const char* format, Args... args) {
  char buffer[32];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  const int length = std::snprintf(buffer, sizeof buffer, format, args...);
#pragma GCC diagnostic pop
  std::wstring out;
  for (int i = 0; i < length && i < static_cast<int>(sizeof buffer) - 1; ++i) {
    out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(buffer[i])));
  }
  return out;
}

}  // namespace

// Keys '1' and '2' map to the same text, and an unlisted character gives kUnknown.
std::wstring DecodeGaugeType(wchar_t c) {
  return Lookup(c, {{'0', L"BQ2060"},
                    {'1', L"BQ20z90"},
                    {'2', L"BQ20z90"},
                    {'4', L"BQ20z40"},
                    {'5', L"BQ20z45"},
                    {'6', L"BQ20z455"},
                    {'7', L"BQ20z75"},
                    {'8', L"BQ20z70"},
                    {'A', L"MAX1789"},
                    {'B', L"MAX1788"},
                    {'C', L"MAX1786"}});
}

std::wstring DecodeThrottleCurrent(wchar_t c) {
  const unsigned char b = LowByte(c);
  // For example, '3' gives 0.75, printed "0.75A"; 'C' gives 2.5 + 1.0, printed "3.5A"; 'b' gives
  // 2.75 + 0.5, printed "3.25A". Any other character gives an empty string, not kUnknown.
  if (b >= '0' && b <= '9') return Printf("%.2fA", 0.25 * (b - '0'));
  if (b >= 'A' && b <= 'Z') return Printf("%.1fA", 2.5 + 0.5 * (b - 'A'));
  if (b >= 'a' && b <= 'z') return Printf("%.2fA", 2.75 + 0.5 * (b - 'a'));
  return {};
}

std::wstring DecodeThrottleTemperature(wchar_t c) {
  const unsigned char b = LowByte(c);
  // '1' to '8' step by 5 from 50, so '3' gives "60" followed by the degree sign and C.
  if (b >= '1' && b <= '8') return Printf("%d", 50 + 5 * (b - '1')) + L"\u00B0C";
  if (b == '0') return L"Battert always Throttling";
  if (b == '9') return L"NO Throttling";
  return kUnknown;
}

std::wstring DecodeVeryLowVoltage(wchar_t c) {
  const unsigned char b = LowByte(c);
  // Upper case steps 0.1 V from 2.0, so 'C' gives "2.2V"; lower case steps from 2.05, so 'c' gives
  // "2.25V".
  if (b >= 'A' && b <= 'M') return Printf("%.1fV", 2.0 + 0.1 * (b - 'A'));
  if (b >= 'a' && b <= 'm') return Printf("%.2fV", 2.05 + 0.1 * (b - 'a'));
  return kUnknown;
}

std::wstring DecodePackConfig(wchar_t c) {
  return Lookup(c, {{'A', L"2S1P"},
                    {'B', L"3S1P"},
                    {'C', L"4S1P"},
                    {'D', L"2S2P"},
                    {'E', L"3S2P"},
                    {'F', L"4S2P"},
                    {'G', L"2S3P"},
                    {'H', L"3S3P"},
                    {'I', L"4S3P"},
                    {'J', L"3S4P"}});
}

std::wstring DecodeCellChemistry(wchar_t c) {
  return Lookup(c, {{'0', L"Polymer"},
                    {'L', L"Li-Ion- Cylindrical"},
                    {'M', L"MiNH"},
                    {'N', L"Nicd"},
                    {'P', L"Li-Ion- Prismatic"}});
}

std::wstring DecodeCellSupplier(wchar_t c) {
  return Lookup(c, {{'A', L"Samsung"},
                    {'B', L"Sony"},
                    {'C', L"Sanyo"},
                    {'D', L"E-one Moil"},
                    {'E', L"Lion"},
                    {'F', L"AOI"},
                    {'G', L"LG"},
                    {'H', L"Panasonic"},
                    {'K', L"BAK"},
                    {'L', L"Lishen"},
                    {'P', L"GP"},
                    {'R', L"Boston Power"},
                    {'T', L"ATL"},
                    {'W', L"TWS"},
                    {'X', L"EXA"},
                    {'Y', L"BYD"}});
}

// The keys are upper-case only, so a lower-case character falls through to kUnknown.
std::wstring DecodePackVendor(wchar_t c) {
  return Lookup(c, {{'A', L"Askey"},
                    {'C', L"CPT"},
                    {'D', L"Dyna"},
                    {'I', L"Simpo"},
                    {'L', L"LG"},
                    {'M', L"Samsung"},
                    {'O', L"Sony"},
                    {'P', L"Panasonic"},
                    {'S', L"STL"},
                    {'T', L"TWS"},
                    {'W', L"Welldone"},
                    {'Y', L"Sanyo"}});
}

}  // namespace interp
