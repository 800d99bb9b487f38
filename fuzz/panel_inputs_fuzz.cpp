// The inputs a user types: the EC RAM box (address and value, hexadecimal) and the panel's two
// throttle edits (milliamps, decimal). Whatever the text, an address is used only when it fits
// 16 bits and a value only when it fits 8; a throttle request lands only below 65535 mA and
// then sets exactly 65535 - mA, and a refused one leaves the record as it was.
#include "fuzz/fuzz_check.h"
#include "interp/battery_record.h"
#include "interp/number_text.h"

#include <string>

namespace {

// The exact value of the text read as the edits read it, or "too big" once past 2^40.
struct Exact {
  bool tooBig = false;
  std::uint64_t value = 0;
  void Push(std::uint64_t base, std::uint64_t digit) {
    if (tooBig) return;
    value = value * base + digit;
    if (value > (std::uint64_t{1} << 40)) tooBig = true;
  }
};

Exact HexText(const std::wstring& text) {
  Exact e;
  std::size_t i =
      text.size() >= 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X') ? 2 : 0;
  for (; i < text.size(); ++i) {
    const wchar_t c = text[i];
    std::uint64_t digit = 0;
    if (c >= L'0' && c <= L'9')
      digit = static_cast<std::uint64_t>(c - L'0');
    else if (c >= L'a' && c <= L'f')
      digit = static_cast<std::uint64_t>(c - L'a' + 10);
    else if (c >= L'A' && c <= L'F')
      digit = static_cast<std::uint64_t>(c - L'A' + 10);
    e.Push(16, digit);
  }
  return e;
}

// Milliamps the user meant; `negative` for a minus sign before a non-zero number.
Exact DecimalText(const std::wstring& text, bool* negative) {
  Exact e;
  std::size_t i = 0;
  while (i < text.size() && (text[i] == L' ' || (text[i] >= 9 && text[i] <= 13))) ++i;
  bool minus = false;
  if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) minus = text[i++] == L'-';
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    e.Push(10, static_cast<std::uint64_t>(text[i] - L'0'));
  }
  *negative = minus && (e.tooBig || e.value != 0);
  return e;
}

std::wstring EditText(std::string_view bytes) {
  // An edit holds any characters: two bytes each, so text beyond Latin-1 occurs too.
  std::wstring text;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                        (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  }
  return text;
}

void CheckThrottle(const std::wstring& text, bool on) {
  interp::BatteryRecord record(1);
  record.InitThrottleSetPoints(1234, 4321);
  const interp::BatteryInfo before = record.Snapshot();

  bool negative = false;
  const Exact typed = DecimalText(text, &negative);
  const bool acceptable = !negative && !typed.tooBig && typed.value < 65535;
  const std::uint32_t milliamps = interp::ParseUnsignedDecimalSaturating(text);
  const bool accepted =
      on ? record.RequestThrottleOn(milliamps) : record.RequestThrottleOff(milliamps);
  FUZZ_CHECK(accepted == acceptable);

  const interp::BatteryInfo after = record.Snapshot();
  const std::uint16_t requested = on ? after.throttleOnCurrent : after.throttleOffCurrent;
  const std::uint16_t shown = on ? after.throttleOnShown : after.throttleOffShown;
  if (accepted) {
    FUZZ_CHECK(requested == 65535 - typed.value);
    FUZZ_CHECK(shown == typed.value);
  } else {
    FUZZ_CHECK(requested == (on ? before.throttleOnCurrent : before.throttleOffCurrent));
    FUZZ_CHECK(shown == (on ? before.throttleOnShown : before.throttleOffShown));
  }
  // The other set-point and the written words are never touched by a request.
  FUZZ_CHECK((on ? after.throttleOffCurrent : after.throttleOnCurrent) ==
             (on ? before.throttleOffCurrent : before.throttleOnCurrent));
  FUZZ_CHECK(after.throttleOnWritten == before.throttleOnWritten);
  FUZZ_CHECK(after.throttleOffWritten == before.throttleOffWritten);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const std::wstring address = EditText(input.Field('\n'));
  const std::wstring value = EditText(input.Field('\n'));
  const std::wstring throttle = EditText(input.Rest());

  // EC RAM box: used when the typed number fits, refused when it does not.
  const Exact typedAddress = HexText(address);
  const Exact typedValue = HexText(value);
  const std::uint32_t parsedAddress = interp::ParseHexSaturating(address);
  const std::uint32_t parsedValue = interp::ParseHexSaturating(value);
  FUZZ_CHECK((parsedAddress <= 0xFFFF) == (!typedAddress.tooBig && typedAddress.value <= 0xFFFF));
  FUZZ_CHECK((parsedValue <= 0xFF) == (!typedValue.tooBig && typedValue.value <= 0xFF));
  if (parsedAddress <= 0xFFFF) FUZZ_CHECK(parsedAddress == typedAddress.value);
  if (parsedValue <= 0xFF) FUZZ_CHECK(parsedValue == typedValue.value);

  CheckThrottle(throttle, true);
  CheckThrottle(throttle, false);
  return 0;
}
