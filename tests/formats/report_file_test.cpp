/*
 * Checks the report file functions. ProposedReportFileName and ProposedReportPath build a name
 * from the pack name, a four-digit upper-case hex serial and the local month, day, hour and
 * minute. Characters unfit for a file name are replaced by underscores. WriteReport replaces the
 * file with battery 1's block, battery 2's block and the Power Wiz section, writing line feeds as
 * CR LF and text as Latin-1. WriteSnapshots builds the blocks from records the same way the
 * program does, through Snapshot and BuildBatteryReport.
 */
#include "formats/report_file.h"

#include "interp/battery_record.h"
#include "interp/battery_report.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace formats {
namespace {

// Only month, day, hour and minute are set; tm_mon counts from 0, so month 3 is stored as 2.
std::tm At(int month, int day, int hour, int minute) {
  std::tm t{};
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  return t;
}

TEST(ProposedReportNameTest, NameSerialAndLocalTime) {
  EXPECT_EQ(ProposedReportFileName(L"NA", 0, At(3, 15, 9, 30)), L"Battery_NA0000_03150930.log");
  EXPECT_EQ(ProposedReportFileName(L"NV1207F5cE", 0xA1B, At(12, 31, 23, 59)),
            L"Battery_NV1207F5cE0A1B_12312359.log");
  // An empty name leaves the serial right after the prefix; 0xA1B above is padded to 0A1B.
  EXPECT_EQ(ProposedReportFileName(L"", 0xFFFF, At(1, 1, 0, 0)), L"Battery_FFFF_01010000.log");
}

TEST(ProposedReportNameTest, CharactersThatCannotStandInAFileNameBecomeUnderscores) {
  // Slashes, backslashes, the characters : * ? " < > | and control characters become underscores,
  // while é, % and dots are kept.
  EXPECT_EQ(
      ProposedReportFileName(L"a/b\\c:d*e?f\"g<h>i|j\u0001k\u007Fl\u00E9%s..", 1, At(3, 15, 9, 30)),
      L"Battery_a_b_c_d_e_f_g_h_i_j_k_l\u00E9%s..0001_03150930.log");
  // C1 controls (U+0080 to U+009F) are replaced; U+00A0, the first character after them, is kept.
  EXPECT_EQ(ProposedReportFileName(L"\u007E\u0080\u0085\u009F\u00A0", 2, At(3, 15, 9, 30)),
            L"Battery_\u007E___\u00A00002_03150930.log");
  // Replacing the slashes turns ../../etc/x into a single name, so the path stays directly inside
  // the given folder.
  const std::filesystem::path path =
      ProposedReportPath(L"../../etc/x", 0, At(3, 15, 9, 30), "/home/tester");
  EXPECT_EQ(path, std::filesystem::path("/home/tester/Battery_.._.._etc_x0000_03150930.log"));
  EXPECT_EQ(path.parent_path(), std::filesystem::path("/home/tester"));
}

// Power Wiz section with S3 12000 mV / -1500 mA, D3 at rest, 3000 mAh remaining.
constexpr formats::PowerWizData kPowerWiz{12000, -1500, 0, 0, 3000};

// Section bytes for kPowerWiz. S3 watt is 12000*1500/1000 = 18000, and run time is 3000*60/1500 =
// 120, times 95/100 = 114; D3 is all zero. The two run-time labels are spaced differently, and the
// comparisons are byte-exact.
constexpr char kPowerWizBytes[] =
    "\r\n\r\n[ Power Wiz ] "
    "\r\n(S3) "
    "\r\nVoltage : 12000 mV"
    "\r\nCurrent : -1500 mA"
    "\r\nWatt : 18000 mW"
    "\r\nRun Time ToEmpty : 114 min"
    "\r\n\r\n(D3) "
    "\r\nVoltage : 0 mV"
    "\r\nCurrent : 0 mA"
    "\r\nWatt : 0 mW"
    "\r\nRun Time To Empty : 0 min";

class ReportFileTest : public TempFolderTest {};

// The blocks as the program writes them: built from the records' snapshots.
std::error_code WriteSnapshots(const std::filesystem::path& path, interp::BatteryRecord& battery1,
                               interp::BatteryRecord& battery2) {
  interp::BatteryInfo first = battery1.Snapshot();
  interp::BatteryInfo second = battery2.Snapshot();
  return WriteReport(path, interp::BuildBatteryReport(first), interp::BuildBatteryReport(second),
                     kPowerWiz);
}

TEST_F(ReportFileTest, ExactBytesWithBothBatteriesAbsent) {
  interp::BatteryRecord first(1);
  interp::BatteryRecord second(2);
  const std::filesystem::path path = folder_ / "report.log";
  ASSERT_FALSE(WriteSnapshots(path, first, second));
  // Absent records give one title line each; blocks are separated by a blank CR LF line, and
  // nothing follows the section.
  EXPECT_EQ(
      ReadFile(path),
      std::string("[ Battery 1 Attach : No ]\r\n\r\n[ Battery 2 Attach : No ]") + kPowerWizBytes);
}

TEST_F(ReportFileTest, BatteryBlocksAreWrittenAsLatin1WithCrLf) {
  const std::filesystem::path path = folder_ / "report.log";
  // U+00C9 lies within Latin-1 and is written as byte 0xC9; U+0142 does not and becomes '?'. %d is
  // written as it stands.
  const std::wstring block1 = L"[ Battery 1 Attach : Yes ]\n\nManufacture Name : \u00C9%d\u0142";
  const std::wstring block2 = L"[ Battery 2 Attach : No ]";
  ASSERT_FALSE(WriteReport(path, block1, block2, kPowerWiz));
  EXPECT_EQ(ReadFile(path),
            std::string("[ Battery 1 Attach : Yes ]\r\n\r\nManufacture Name : \xC9%d?"
                        "\r\n\r\n[ Battery 2 Attach : No ]") +
                kPowerWizBytes);
}

TEST_F(ReportFileTest, PresentBatteryBlockComesFromTheRecord) {
  interp::BatteryRecord first(1);
  interp::BatteryRecord second(2);
  interp::BatteryInfo pack(1);
  pack.present = true;
  pack.manufacturerName = L"NV1207F5cE";
  // Publish stores the pack in the record, so the later Snapshot returns it as present.
  first.Publish(pack);
  const std::filesystem::path path = folder_ / "report.log";
  ASSERT_FALSE(WriteSnapshots(path, first, second));
  const std::string bytes = ReadFile(path);
  EXPECT_TRUE(
      bytes.starts_with("[ Battery 1 Attach : Yes ]\r\n\r\nManufacture Name : NV1207F5cE\r\n"));
  EXPECT_NE(bytes.find(
                "\r\nCell Voltage 4 : 0 mV\r\n\r\n[ Battery 2 Attach : No ]\r\n\r\n[ Power Wiz ] "),
            std::string::npos);
  // With CR LF endings two line feeds never meet, so finding a pair means a line feed was written
  // without its carriage return.
  EXPECT_EQ(bytes.find("\n\n"), std::string::npos);  // no bare line feed anywhere
  EXPECT_FALSE(bytes.ends_with("\n"));
}

TEST_F(ReportFileTest, AnExistingFileIsReplaced) {
  // A 10000-byte file shows that WriteReport truncates it rather than overwriting it in place.
  const std::filesystem::path path = WriteFile("report.log", std::string(10000, 'x'));
  ASSERT_FALSE(WriteReport(path, L"a", L"b", kPowerWiz));
  EXPECT_EQ(ReadFile(path), std::string("a\r\n\r\nb") + kPowerWizBytes);
}

TEST_F(ReportFileTest, CreateAndWriteErrorsAreReported) {
  const std::error_code missingFolder =
      WriteReport(folder_ / "no-such-folder" / "report.log", L"a", L"b", kPowerWiz);
  EXPECT_EQ(missingFolder, std::error_code(ENOENT, std::system_category()));
  EXPECT_FALSE(missingFolder.message().empty());

  // Opening a folder as a file fails; only the presence of an error is checked.
  EXPECT_TRUE(WriteReport(folder_, L"a", L"b", kPowerWiz));  // a folder cannot be a file

  // /dev/full opens but fails each write with ENOSPC, so this checks that write errors are
  // reported, not only open errors.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  EXPECT_EQ(WriteReport("/dev/full", L"a", L"b", kPowerWiz),
            std::error_code(ENOSPC, std::system_category()));
}

}  // namespace
}  // namespace formats
