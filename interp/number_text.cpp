/*
 * Turns battery text into 32-bit numbers and 32-bit numbers into wide display text, for both
 * narrow and wide strings. Each parser is a template on the character type, and the exported
 * overloads forward to it unchanged. Decimal parsing goes through ReadDecimal, whose capped
 * magnitude lets the signed and unsigned readers clamp without overflow. Hex text is read either
 * wrapping or saturating. Formatting goes through snprintf into a fixed buffer, then Widen turns
 * each byte into one wide character.
 */
#include "interp/number_text.h"

#include <cstdio>
#include <limits>

namespace interp {
namespace {

template <typename Char>
bool IsBlank(Char c) {
  // The six C isspace characters, tested directly so the test does not depend on the locale or on
  // the character type.
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

template <typename Char>
bool IsDecimalDigit(Char c) {
  return c >= '0' && c <= '9';
}

// Reads white space, an optional sign and the decimal digits after it. The magnitude is
// capped just above the largest value any caller can accept, so it never overflows.
struct DecimalParts {
  bool negative = false;
  std::uint64_t magnitude = 0;
};

template <typename Char>
DecimalParts ReadDecimal(std::basic_string_view<Char> text) {
  // 2^33 is above both INT32_MAX and UINT32_MAX, so clamping to it still reads as out of range for
  // either caller, while magnitude * 10 stays far below 2^64.
  constexpr std::uint64_t kCap = std::uint64_t{1} << 33;
  DecimalParts parts;
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    parts.negative = text[i] == '-';
    ++i;
  }
  // Reading stops at the first non-digit, and text with no digits reads as 0; for example "
  // +42abc" gives 42 and "-x" gives negative zero.
  for (; i < text.size() && IsDecimalDigit(text[i]); ++i) {
    parts.magnitude = parts.magnitude * 10 + static_cast<std::uint64_t>(text[i] - '0');
    if (parts.magnitude > kCap) parts.magnitude = kCap;
  }
  return parts;
}

template <typename Char>
std::int32_t DecimalSaturating(std::basic_string_view<Char> text) {
  const DecimalParts parts = ReadDecimal(text);
  // The capped magnitude fits in int64, so negating it is exact; "-9999999999" caps at 8589934592
  // and clamps to INT32_MIN below.
  const auto value = parts.negative ? -static_cast<std::int64_t>(parts.magnitude)
                                    : static_cast<std::int64_t>(parts.magnitude);
  if (value > std::numeric_limits<std::int32_t>::max())
    return std::numeric_limits<std::int32_t>::max();
  if (value < std::numeric_limits<std::int32_t>::min())
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

template <typename Char>
std::uint32_t UnsignedDecimalSaturating(std::basic_string_view<Char> text) {
  const DecimalParts parts = ReadDecimal(text);
  // Any nonzero negative number reads as the maximum, while "-0" reads as 0.
  if (parts.negative && parts.magnitude != 0) return std::numeric_limits<std::uint32_t>::max();
  if (parts.magnitude > std::numeric_limits<std::uint32_t>::max()) {
    return std::numeric_limits<std::uint32_t>::max();
  }
  return static_cast<std::uint32_t>(parts.magnitude);
}

template <typename Char>
std::uint32_t HexDigitValue(Char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<std::uint32_t>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<std::uint32_t>(c - 'a' + 10);
  // Any other character counts as a zero digit rather than ending the number, so "1G" reads as
  // 0x10.
  return 0;
}

template <typename Char>
std::basic_string_view<Char> WithoutHexPrefix(std::basic_string_view<Char> text) {
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    text.remove_prefix(2);
  return text;
}

template <typename Char>
std::uint32_t HexWrapping(std::basic_string_view<Char> text) {
  std::uint32_t value = 0;
  // Overflow wraps modulo 2^32, so "0x100000001" gives 1.
  for (Char c : WithoutHexPrefix(text)) value = value * 16u + HexDigitValue(c);
  return value;
}

template <typename Char>
std::uint32_t HexSaturating(std::basic_string_view<Char> text) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
  std::uint64_t value = 0;
  for (Char c : WithoutHexPrefix(text)) {
    value = value * 16u + HexDigitValue(c);
    // Clamping after every digit keeps value below 16 * 2^32, so it never overflows 64 bits.
    if (value > kMax) value = kMax;
  }
  return static_cast<std::uint32_t>(value);
}

template <typename Char>
std::int32_t Parse(std::basic_string_view<Char> text, int radix) {
  if (radix == 10) return DecimalSaturating(text);
  // The unsigned result is reinterpreted as signed, so "FFFFFFFF" gives -1.
  if (radix == 16) return static_cast<std::int32_t>(HexWrapping(text));
  // Any radix other than 10 or 16 gives 0.
  return 0;
}

std::wstring Widen(const char* bytes, int length) {
  std::wstring out;
  // A negative snprintf result, which means an encoding error, gives an empty string.
  if (length <= 0) return out;
  out.reserve(static_cast<std::size_t>(length));
  for (int i = 0; i < length; ++i)
    out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(bytes[i])));
  return out;
}

}  // namespace

std::int32_t ParseNumber(std::string_view text, int radix) { return Parse(text, radix); }
std::int32_t ParseNumber(std::wstring_view text, int radix) { return Parse(text, radix); }

std::int32_t ParseDecimalSaturating(std::string_view text) { return DecimalSaturating(text); }
std::int32_t ParseDecimalSaturating(std::wstring_view text) { return DecimalSaturating(text); }

std::uint32_t ParseUnsignedDecimalSaturating(std::string_view text) {
  return UnsignedDecimalSaturating(text);
}
std::uint32_t ParseUnsignedDecimalSaturating(std::wstring_view text) {
  return UnsignedDecimalSaturating(text);
}

std::uint32_t ParseHexSaturating(std::string_view text) { return HexSaturating(text); }
std::uint32_t ParseHexSaturating(std::wstring_view text) { return HexSaturating(text); }

std::wstring FormatNumber(std::int32_t value, int radix, const char* format) {
  if (format == nullptr) {
    if (radix == 10)
      format = "%d";
    else if (radix == 16)
      format = "%X";
    else
      return {};
  }
  char buffer[64];
  // The format is always one of the program's own literals; battery text never gets here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  const int length = std::snprintf(buffer, sizeof buffer, format, value);
#pragma GCC diagnostic pop
  // snprintf returns the full length it would have written, so when the text is truncated only the
  // 63 characters held before the terminator are widened.
  return Widen(buffer, length < static_cast<int>(sizeof buffer)
                           ? length
                           : static_cast<int>(sizeof buffer) - 1);
}

std::wstring FormatFixed2(float value) {
  char buffer[64];
  const int length = std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(value));
  return Widen(buffer, length < static_cast<int>(sizeof buffer)
                           ? length
                           : static_cast<int>(sizeof buffer) - 1);
}

std::wstring FormatWord(std::uint16_t word) {
  // The word is zero-extended, and "%04X" pads it to four upper-case digits, so 0x2A prints as
  // "002A".
  return FormatNumber(static_cast<std::int32_t>(word), 16, "%04X");
}

}  // namespace interp
