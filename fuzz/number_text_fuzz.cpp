// ParseNumber and the saturating parsers against a reference reading of the same text, narrow
// and wide alike, and the number formats read back by the parsers.
#include "fuzz/fuzz_check.h"
#include "interp/number_text.h"

#include <cmath>
#include <cwchar>
#include <limits>
#include <string>

namespace {

constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::uint64_t kUint32Max = std::numeric_limits<std::uint32_t>::max();

// Sign and magnitude of the decimal text, the magnitude held at "more than any 32-bit value".
struct Decimal {
  bool negative = false;
  bool huge = false;
  std::uint64_t magnitude = 0;
};

template <typename Text>
Decimal ReadDecimal(const Text& text) {
  Decimal d;
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= 9 && text[i] <= 13))) ++i;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) d.negative = text[i++] == '-';
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (d.huge) continue;
    d.magnitude = d.magnitude * 10 + static_cast<std::uint64_t>(text[i] - '0');
    if (d.magnitude > kUint32Max * 4) d.huge = true;
  }
  return d;
}

template <typename Text>
std::int32_t ReferenceDecimal(const Text& text) {
  const Decimal d = ReadDecimal(text);
  if (d.huge)
    return d.negative ? std::numeric_limits<std::int32_t>::min()
                      : std::numeric_limits<std::int32_t>::max();
  const std::int64_t v =
      d.negative ? -static_cast<std::int64_t>(d.magnitude) : static_cast<std::int64_t>(d.magnitude);
  return static_cast<std::int32_t>(v < kInt32Min ? kInt32Min : v > kInt32Max ? kInt32Max : v);
}

template <typename Text>
std::uint32_t ReferenceUnsigned(const Text& text) {
  const Decimal d = ReadDecimal(text);
  if (d.negative && (d.huge || d.magnitude != 0)) return std::numeric_limits<std::uint32_t>::max();
  if (d.huge || d.magnitude > kUint32Max) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(d.magnitude);
}

template <typename Char>
std::uint32_t DigitOf(Char c) {
  static const char upper[] = "0123456789ABCDEF";
  static const char lower[] = "0123456789abcdef";
  for (std::uint32_t i = 0; i < 16; ++i) {
    if (c == static_cast<Char>(upper[i]) || c == static_cast<Char>(lower[i])) return i;
  }
  return 0;
}

// Hexadecimal: the wrapped value, and whether the exact value stayed within 32 bits.
template <typename Text>
std::uint32_t ReferenceHex(const Text& text, bool* fits) {
  std::size_t i = text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') ? 2 : 0;
  std::uint32_t wrapped = 0;
  std::uint64_t exact = 0;
  *fits = true;
  for (; i < text.size(); ++i) {
    const std::uint32_t digit = DigitOf(text[i]);
    wrapped = wrapped * 16u + digit;
    if (*fits) {
      exact = exact * 16 + digit;
      if (exact > kUint32Max) *fits = false;
    }
  }
  return wrapped;
}

template <typename Text>
void CheckParsers(const Text& text) {
  FUZZ_CHECK(interp::ParseNumber(text, 10) == ReferenceDecimal(text));
  FUZZ_CHECK(interp::ParseDecimalSaturating(text) == ReferenceDecimal(text));
  FUZZ_CHECK(interp::ParseUnsignedDecimalSaturating(text) == ReferenceUnsigned(text));
  bool fits = false;
  const std::uint32_t wrapped = ReferenceHex(text, &fits);
  FUZZ_CHECK(static_cast<std::uint32_t>(interp::ParseNumber(text, 16)) == wrapped);
  FUZZ_CHECK(interp::ParseHexSaturating(text) ==
             (fits ? wrapped : std::numeric_limits<std::uint32_t>::max()));
  for (int radix : {0, 2, 8, 36, -16}) FUZZ_CHECK(interp::ParseNumber(text, radix) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const auto value = input.Value<std::int32_t>();
  const auto word = input.Value<std::uint16_t>();
  const auto real = input.Value<float>();
  const std::string_view rest = input.Rest();

  // Text from the edits and files: one character per byte, and the same text widened.
  CheckParsers(rest);
  CheckParsers(fuzz::Widen(rest));
  // Wide text beyond Latin-1: two bytes per character, so a character whose low byte happens to
  // be a digit must still count as none.
  std::wstring wide;
  for (std::size_t i = 0; i + 1 < rest.size(); i += 2) {
    wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(rest[i]) |
                                        (static_cast<unsigned char>(rest[i + 1]) << 8)));
  }
  CheckParsers(wide);

  // The formats read back by the parsers.
  FUZZ_CHECK(interp::ParseNumber(interp::FormatNumber(value, 10), 10) == value);
  FUZZ_CHECK(interp::ParseNumber(interp::FormatNumber(value, 16), 16) == value);
  FUZZ_CHECK(interp::FormatNumber(value, 7).empty());
  const std::wstring shownWord = interp::FormatWord(word);
  FUZZ_CHECK(shownWord.size() == 4);
  FUZZ_CHECK(interp::ParseHexSaturating(shownWord) == word);
  const std::wstring fixed = interp::FormatFixed2(real);
  if (std::isfinite(real)) {
    FUZZ_CHECK(fixed.size() >= 4 && fixed[fixed.size() - 3] == L'.');
    FUZZ_CHECK(std::fabs(std::wcstod(fixed.c_str(), nullptr) - static_cast<double>(real)) <=
               0.005 + std::fabs(static_cast<double>(real)) * 1e-15);
  }
  return 0;
}
