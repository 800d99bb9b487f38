/*
 * Builds the text panels that explain the battery status word and the battery mode word line by
 * line. Each listed bit gives one line: its label, the bit's value in hex, a separator, then the
 * description chosen by that value. The status text also ends with the low four bits read as an
 * error code. Bits that are not listed, such as status bits 13 and 10, produce no line.
 */
#include "interp/status_mode_texts.h"

#include "interp/number_text.h"

#include <string_view>

namespace interp {
namespace {

// Status lines use "]   " after the bit value and mode lines use "] - ".
constexpr std::wstring_view kStatusSeparator = L"]   ";
constexpr std::wstring_view kModeSeparator = L"] - ";

struct BitLine {
  int bit;
  const wchar_t* lineStart;
  const wchar_t* whenSet;
  // With no clear text, the set text is shown even for a 0 bit, so a clear status bit 15 still
  // reads "Bit15[0]   1 = Over Charged Alarm.".
  const wchar_t* whenClear;  // nullptr: the same description either way
};

void AppendLine(std::wstring& out, const wchar_t* lineStart, unsigned value,
                std::wstring_view separator, const wchar_t* description) {
  out += lineStart;
  // FormatNumber with radix 16 uses "%X", so a bit prints as 0 or 1 and the error code prints as a
  // single digit from 0 to F.
  out += FormatNumber(static_cast<std::int32_t>(value), 16);
  out += separator;
  out += description;
}

void AppendBitLines(std::wstring& out, std::uint16_t word, std::wstring_view separator,
                    std::initializer_list<BitLine> lines) {
  // Lines appear in the order of the list, which runs from the high bit down.
  for (const BitLine& line : lines) {
    // For example, a status word of 0x0080 gives 1 for bit 7 and 0 for each of the other listed
    // bits.
    const unsigned value = (word >> line.bit) & 1u;
    const wchar_t* description =
        (value == 0 && line.whenClear != nullptr) ? line.whenClear : line.whenSet;
    AppendLine(out, line.lineStart, value, separator, description);
  }
}

const wchar_t* ErrorCodeText(unsigned code) {
  switch (code) {
    case 0:
      return L"Error Code = OK.\n";
    case 1:
      return L"Error Code = BUSY.\n";
    case 2:
      return L"Error Code = Reserved.\n";
    case 3:
      return L"Error Code = Unsupported.\n";
    case 4:
      return L"Error Code = AccessDenied.\n";
    case 5:
      return L"Error Code = Over/Underlow.\n";
    case 6:
      return L"Error Code = Badsize.\n";
    // Codes 7 to 15 all share this text.
    default:
      return L"Error Code = UnknowError.\n";
  }
}

}  // namespace

std::wstring BuildStatusText(const BatteryInfo& info) {
  std::wstring out;
  AppendBitLines(
      out, info.batteryStatus, kStatusSeparator,
      {{.bit = 15,
        .lineStart = L"Bit15[",
        .whenSet = L"1 = Over Charged Alarm. \n",
        .whenClear = nullptr},
       {.bit = 14,
        .lineStart = L"Bit14[",
        .whenSet = L"1 = Terminate Charge Alarm. \n",
        .whenClear = nullptr},
       {.bit = 12,
        .lineStart = L"Bit12[",
        .whenSet = L"1 = Over Temperature Alarm. \n",
        .whenClear = nullptr},
       {.bit = 11,
        .lineStart = L"Bit11[",
        .whenSet = L"1 = Terminate Discharge Alarm. \n",
        .whenClear = nullptr},
       {.bit = 9,
        .lineStart = L"Bit09[",
        .whenSet = L"1 = Remaining Capacity Alarm is set. \n",
        .whenClear = nullptr},
       {.bit = 8,
        .lineStart = L"Bit08[",
        .whenSet = L"1 = Remaining Time Alarm is set. \n",
        .whenClear = nullptr},
       {.bit = 7,
        .lineStart = L"Bit07[",
        .whenSet = L"1 = Initialization.\n",
        .whenClear = nullptr},
       {.bit = 6,
        .lineStart = L"Bit06[",
        .whenSet = L"bq20z90 is in discharging mode, relaxation mode, or valid charge\n"
                   L"                  termination has occurred. \n",
        .whenClear = L"bq20z90 is in charging mode. \n"},
       {.bit = 5, .lineStart = L"Bit05[", .whenSet = L"1 = Fully Charged.\n", .whenClear = nullptr},
       {.bit = 4,
        .lineStart = L"Bit04[",
        .whenSet = L"1 = Fully Disharged.\n",
        .whenClear = nullptr}});
  // Only bits 3 to 0 are kept, so 0x0085 yields code 5 and the Over/Underlow text.
  const unsigned code = info.batteryStatus & 0xFu;
  // The error code line is always last and needs no trailing separator handling, because each
  // description ends with its own newline.
  AppendLine(out, L"Bit3~0[", code, kStatusSeparator, ErrorCodeText(code));
  return out;
}

std::wstring BuildModeText(const BatteryInfo& info) {
  std::wstring out;
  AppendBitLines(
      out, info.batteryMode, kModeSeparator,
      {{.bit = 15,
        .lineStart = L"Bit15[",
        .whenSet = L"Reports in 10mW or 10mWh. \n",
        .whenClear = L"Reports in mA or mAh. \n"},
       {.bit = 14,
        .lineStart = L"Bit14[",
        .whenSet = L"Disable ChargingVoltage and ChargingCurrent broadcasts to the\n"
                   L"                  Smart Battery Charger. \n",
        .whenClear = L"Enable ChargingVoltage and ChargingCurrent broadcasts to the\n"
                     L"                  Smart Battery Charger. \n"},
       {.bit = 13,
        .lineStart = L"Bit13[",
        .whenSet = L"Disables AlarmWarning broadcasts to the host and Smart Battery\n"
                   L"                  Charger. \n",
        .whenClear = L"Enables AlarmWarning broadcasts to the host and Smart Battery\n"
                     L"                  Charger. \n"},
       {.bit = 9,
        .lineStart = L"Bit09[",
        .whenSet = L"Sets the role of the battery pack. This flag is not used by bq20z90\n"
                   L"                  and should be set to 0. \n",
        .whenClear = nullptr},
       {.bit = 8,
        .lineStart = L"Bit08[",
        .whenSet = L"Enable or disable internal charge controller. This flag is not used by\n"
                   L"                  bq20z90 and should be set to 0.\n",
        .whenClear = nullptr},
       {.bit = 7,
        .lineStart = L"Bit07[",
        .whenSet = L"Condition cycle requested. \n",
        .whenClear = L"Battery OK. \n"},
       {.bit = 1,
        .lineStart = L"Bit01[",
        .whenSet = L"Primary battery support is not supported by bq20z90 and is fixed\n"
                   L"                  to 0. \n",
        .whenClear = nullptr},
       {.bit = 0,
        .lineStart = L"Bit00[",
        .whenSet = L"This flag indicates if internal charge controller function is supported\n"
                   L"                  or not. This value is fixed to 1. \n",
        .whenClear = nullptr}});
  return out;
}

}  // namespace interp
