// The texts built from a battery record whose texts and numbers are whatever the pack sent:
// identification and chemistry pop-ups, status and mode explanations, the report block and
// the whole report file. Battery characters land in them unaltered (never as formatting
// directives), a text too short for its positions is refused, nothing else throws.
#include "formats/health_table.h"
#include "formats/report_file.h"
#include "fuzz/fuzz_check.h"
#include "interp/battery_info.h"
#include "interp/battery_report.h"
#include "interp/file_text.h"
#include "interp/health_verdict.h"
#include "interp/information_texts.h"
#include "interp/invalid_argument.h"
#include "interp/status_mode_texts.h"

#include <algorithm>
#include <string>

namespace {

bool Contains(const std::wstring& text, const std::wstring& piece) {
  return text.find(piece) != std::wstring::npos;
}

interp::BatteryInfo RecordFrom(fuzz::Input& input) {
  interp::BatteryInfo info(1 + (input.Value<std::uint8_t>() & 1));
  const auto flags = input.Value<std::uint8_t>();
  info.present = (flags & 1) != 0;
  info.acPresent = (flags & 2) != 0;
  info.charging = (flags & 4) != 0;
  info.healthCheckEnabled = (flags & 8) != 0;
  info.identityUnavailable = (flags & 16) != 0;
  info.batteryMode = input.Value<std::uint16_t>();
  info.batteryStatus = input.Value<std::uint16_t>();
  info.temperature = input.Value<float>();
  info.voltage = input.Value<std::uint16_t>();
  info.current = input.Value<std::int16_t>();
  info.averageCurrent = input.Value<std::int16_t>();
  info.maxError = input.Value<std::uint8_t>();
  info.relativeStateOfCharge = input.Value<std::uint8_t>();
  info.absoluteStateOfCharge = input.Value<std::uint8_t>();
  info.remainingCapacity = input.Value<std::uint16_t>();
  info.fullChargeCapacity = input.Value<std::uint16_t>();
  info.runTimeToEmpty = input.Value<std::uint16_t>();
  info.cycleCount = input.Value<std::uint16_t>();
  info.designCapacity = input.Value<std::uint16_t>();
  info.serialNumber = input.Value<std::uint16_t>();
  info.lifeCapacity = interp::ComputeLifeCapacity(info.fullChargeCapacity, info.designCapacity);
  for (auto& cell : info.cellVoltage) cell = input.Value<std::uint16_t>();
  info.throttleOnShown = input.Value<std::uint16_t>();
  info.veryLowVoltage = input.Value<float>();
  info.packConfigText =
      interp::FormatPackConfigText(input.Value<std::uint16_t>(), input.Value<std::uint16_t>());
  // Battery texts: one character per byte, any byte.
  info.manufacturerName = fuzz::Widen(input.Field());
  info.deviceChemistry = fuzz::Widen(input.Field());
  info.deviceName = fuzz::Widen(input.Field());
  info.healthTable = formats::ParseHealthTable(input.Rest()).items;
  return info;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  interp::BatteryInfo info = RecordFrom(input);

  // Pop-ups: refused exactly when a position they need lies beyond the end of the text.
  try {
    const std::wstring text = interp::BuildIdentificationText(info);
    FUZZ_CHECK(info.manufacturerName.size() >= 9);
    const std::wstring first =
        std::wstring(L"[") + info.manufacturerName[0] + L"][" + info.manufacturerName[1] + L"]";
    FUZZ_CHECK(Contains(text, first));
  } catch (const interp::InvalidArgument&) {
    FUZZ_CHECK(info.manufacturerName.size() < 9);
  }
  try {
    const std::wstring text = interp::BuildChemistryText(info);
    FUZZ_CHECK(info.deviceChemistry.size() >= 3);
    FUZZ_CHECK(
        Contains(text, std::wstring(L"Cell Chemistry\n[") + info.deviceChemistry[0] + L"] -> "));
  } catch (const interp::InvalidArgument&) {
    FUZZ_CHECK(info.deviceChemistry.size() < 3);
  }
  FUZZ_CHECK(!interp::BuildStatusText(info).empty());
  FUZZ_CHECK(!interp::BuildModeText(info).empty());

  // The verdict and its text.
  const interp::BatteryHealthItem& row = interp::MatchHealthItem(info);
  FUZZ_CHECK(&row == &interp::DefaultHealthItem() ||
             std::find(info.healthTable.begin(), info.healthTable.end(), row) !=
                 info.healthTable.end());
  const std::wstring health = interp::GetHealthText(info);
  static const std::wstring kHealthTexts[] = {L"Battery is not attached", L"Charging Battery",
                                              L"Unsupport", L"FAIL", L"PASS"};
  FUZZ_CHECK(std::find(std::begin(kHealthTexts), std::end(kHealthTexts), health) !=
             std::end(kHealthTexts));

  // The report block carries the battery's texts as they are.
  const std::wstring block = interp::BuildBatteryReport(info);
  if (info.present) {
    FUZZ_CHECK(
        Contains(block, L"\nManufacture Name : " + info.manufacturerName + L"\nSerial number : "));
    FUZZ_CHECK(
        Contains(block, L"\nDevice Chemistry : " + info.deviceChemistry + L"\nDevice Name : "));
    FUZZ_CHECK(Contains(block, L"\nDevice Name : " + info.deviceName + L"\nStatus : "));
    FUZZ_CHECK(Contains(block, L"\nCell Voltage 4 : "));
  } else {
    FUZZ_CHECK(block == L"[ Battery " + std::to_wstring(info.index) + L" Attach : No ]");
  }

  // The whole file: both blocks and the Power Wiz section, every line end CR LF.
  formats::PowerWizData wiz;
  wiz.s3Voltage = info.voltage;
  wiz.s3Current = info.current;
  wiz.d3Voltage = info.designVoltage;
  wiz.d3Current = info.averageCurrent;
  wiz.remainingCapacity = info.remainingCapacity;
  const std::wstring report = formats::BuildReportText(block, block, wiz);
  FUZZ_CHECK(report.compare(0, block.size(), block) == 0);
  const std::string bytes = interp::EncodeFileText(report);
  FUZZ_CHECK(bytes.size() == report.size() + static_cast<std::size_t>(
                                                 std::count(report.begin(), report.end(), L'\n')));
  return 0;
}
