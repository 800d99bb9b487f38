/*
 * Builds the saved report's proposed file name from battery 1's manufacturer name, serial number
 * and the local time, and assembles and writes the report itself. BuildReportText joins the two
 * battery blocks and appends S3 and D3 blocks computed by ComputePowerWizFigures from the Power
 * Wiz readings. WriteReport encodes that text and hands the bytes to a whole-file write.
 */
#include "formats/report_file.h"

#include "interp/file_text.h"
#include "interp/number_text.h"
#include "os/file_replacement.h"

#include <string_view>

namespace formats {
namespace {

bool CannotStandInFileName(wchar_t c) {
  const auto code = static_cast<std::uint32_t>(c);
  // C0, DEL and the C1 controls U+0080 to U+009F.
  if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) return true;
  // Both path separators are in this set, so a manufacturer name such as "A/B" comes out as "A_B"
  // and stays in one folder.
  return std::wstring_view(L"/\\:*?\"<>|").find(c) != std::wstring_view::npos;
}

std::wstring Decimal(std::int32_t value) { return interp::FormatNumber(value, 10); }

void AppendPowerBlock(std::wstring& out, const PowerFigures& figures, const wchar_t* runTimeLabel) {
  out += L"\nVoltage : " + Decimal(figures.voltage) + L" mV";
  out += L"\nCurrent : " + Decimal(figures.current) + L" mA";
  out += L"\nWatt : " + Decimal(figures.watt) + L" mW";
  // The label carries its own leading "\n", so it is appended as it is; each caller passes its own
  // spelling of the label.
  out += runTimeLabel + Decimal(figures.runTime) + L" min";
}

}  // namespace

std::wstring ProposedReportFileName(const std::wstring& manufacturerName,
                                    std::uint16_t serialNumber, const std::tm& localTime) {
  std::wstring name = L"Battery_";
  for (wchar_t c : manufacturerName) name.push_back(CannotStandInFileName(c) ? L'_' : c);
  // The serial follows the name with no separator, e.g. 0x1A2B gives "1A2B".
  name += interp::FormatNumber(serialNumber, 16, "%04X");
  // tm_mon counts from 0, hence +1: 5 March at 14:07 gives "_03051407".
  name += interp::FormatNumber(localTime.tm_mon + 1, 10, "_%02d");
  name += interp::FormatNumber(localTime.tm_mday, 10, "%02d");
  name += interp::FormatNumber(localTime.tm_hour, 10, "%02d");
  name += interp::FormatNumber(localTime.tm_min, 10, "%02d");
  name += L".log";
  return name;
}

std::filesystem::path ProposedReportPath(const std::wstring& manufacturerName,
                                         std::uint16_t serialNumber, const std::tm& localTime,
                                         const std::filesystem::path& saveFolder) {
  return interp::ResolveDefaultFileName(
      L"C:\\" + ProposedReportFileName(manufacturerName, serialNumber, localTime), saveFolder);
}

std::filesystem::path ProposedReportPath(const std::wstring& manufacturerName,
                                         std::uint16_t serialNumber, const std::tm& localTime) {
  return interp::ResolveDefaultFileName(
      L"C:\\" + ProposedReportFileName(manufacturerName, serialNumber, localTime));
}

std::wstring BuildReportText(const std::wstring& battery1Report, const std::wstring& battery2Report,
                             const PowerWizData& powerWiz) {
  const PowerWizFigures figures = ComputePowerWizFigures(powerWiz);
  // Nothing is appended after the D3 block, so the text ends without a line end.
  std::wstring out = battery1Report;
  out += L"\n\n";
  out += battery2Report;
  out += L"\n\n[ Power Wiz ] ";
  out += L"\n(S3) ";
  AppendPowerBlock(out, figures.s3, L"\nRun Time ToEmpty : ");
  out += L"\n\n(D3) ";
  AppendPowerBlock(out, figures.d3, L"\nRun Time To Empty : ");
  return out;
}

std::error_code WriteReport(const std::filesystem::path& path, const std::wstring& battery1Report,
                            const std::wstring& battery2Report, const PowerWizData& powerWiz) {
  // The text is built with "\n" line ends and encoded only here, so BuildReportText stays free of
  // file-encoding rules.
  const std::string bytes =
      interp::EncodeFileText(BuildReportText(battery1Report, battery2Report, powerWiz));
  // Through a new file renamed into place: a failed write never leaves a cut report where the
  // previous one was.
  return os::WriteWholeFile(path, bytes);
}

}  // namespace formats
