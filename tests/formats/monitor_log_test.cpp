/*
 * Checks the monitor log's text and file handling. LogHeader and LogLine build the one- or
 * two-battery header and one line per sample, ending lines with bare line feeds. MonitorLog writes
 * those texts to a file with CR LF endings. The file tests call ResetCounter, Open, WriteLine and
 * Close in that order, and check three things: a header is written only when Open creates the
 * file, Open's second argument picks the two-battery header, and the line counter either continues
 * or restarts. The expected file bytes are built from the same text functions, passed through
 * CrLf.
 */
#include "formats/monitor_log.h"
#include "temp_folder.h"
#include "tests/support/battery_packs.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace formats {
namespace {

// Builds a present pack whose capacities and charging figures are fixed, so only the readings
// under test differ between kBattery1 and kBattery2.
interp::BatteryInfo Pack(int index, std::uint8_t rsoc, std::uint16_t voltage, std::int16_t current,
                         float temperature, std::uint16_t cycles) {
  return testing_support::PresentPack(index, {.relativeStateOfCharge = rsoc,
                                              .voltage = voltage,
                                              .current = current,
                                              .temperature = temperature,
                                              .remainingCapacity = 3000,
                                              .fullChargeCapacity = 4400,
                                              .chargingVoltage = 12600,
                                              .chargingCurrent = 1500,
                                              .cycleCount = cycles});
}

// Battery 1 and battery 2 columns as they appear in a line.
const std::string kBattery1Columns =
    " 80%        12000mV    -1234mA      31.5oC     12600mV    1500mA     3000mAh     4400mAh      "
    "  12";
const std::string kBattery2Columns =
    "  5%         9000mV      200mA      -5.0oC     12600mV    1500mA     3000mAh     4400mAh      "
    " 999";

// The columns round temperature to one decimal: 31.46 shows as 31.5oC and -4.96 as -5.0oC.
const interp::BatteryInfo kBattery1 = Pack(1, 80, 12000, -1234, 31.46f, 12);
const interp::BatteryInfo kBattery2 = Pack(2, 5, 9000, 200, -4.96f, 999);
// Only the index is set; the line tests show that such a pack adds no columns and no separator.
const interp::BatteryInfo kNoBattery2{2};

TEST(LogTextTest, HeadersHaveTheirWidthsAndTitles) {
  const std::string one = LogHeader(false);
  // The one-battery header is framed by 127 plus signs, and the two-battery one below by 234.
  const std::string plus127(127, '+');
  EXPECT_EQ(one, plus127 +
                     "\n"
                     "+                   |                                                  "
                     "Charge     Charge     Remain      Full Charge    Cycle |\n"
                     "+ Counter + H: M: S |   Percentage  Voltage    Current    Temperature  "
                     "Voltage    Current    Capacity    Capacity       Count |\n" +
                     plus127 + "\n");
  const std::string two = LogHeader(true);
  const std::string plus234(234, '+');
  EXPECT_TRUE(two.starts_with(plus234 + "\n+     Battery 1     |"));
  EXPECT_TRUE(two.ends_with("Count |\n" + plus234 + "\n"));
  // The battery 2 half of the titles is spaced differently from battery 1's: compare it all.
  EXPECT_EQ(two,
            plus234 +
                "\n"
                "+     Battery 1     |                                                  Charge     "
                "Charge     Remain      Full Charge    Cycle ||   Battery 2                        "
                "              Charge     Charge     Remain      Full Charge    Cycle |\n"
                "+ Counter + H: M: S |   Percentage  Voltage    Current    Temperature  Voltage    "
                "Current    Capacity    Capacity       Count ||   Percentage  Voltage    Current   "
                " Temperature  Voltage    Current    Capacity    Capacity       Count |\n" +
                plus234 + "\n");
  // Every header line has the width of its plus-sign border.
  for (const auto& [header, width] : {std::pair{one, 127u}, std::pair{two, 234u}}) {
    // Counts only segments ended by a line feed, so four lines means border, two title rows and
    // border, each exactly as wide as the border with its line feed excluded.
    std::size_t start = 0;
    int lines = 0;
    for (std::size_t end; (end = header.find('\n', start)) != std::string::npos; start = end + 1) {
      EXPECT_EQ(end - start, width);
      ++lines;
    }
    EXPECT_EQ(lines, 4);
  }
}

TEST(LogTextTest, LinesForOneAndTwoBatteries) {
  // The counter is right-aligned in eight characters inside brackets, and each time field in two
  // space-padded characters, so 9:05:07 shows as " 9: 5: 7".
  EXPECT_EQ(LogLine(1, {9, 5, 7}, kBattery1, kNoBattery2),
            "[       1]  9: 5: 7     " + kBattery1Columns + "\n");
  // A present battery 2 is joined to battery 1's columns by "    ||    "; 12345678 fills the
  // eight-character counter field exactly.
  EXPECT_EQ(LogLine(12345678, {23, 59, 58}, kBattery1, kBattery2),
            "[12345678] 23:59:58     " + kBattery1Columns + "    ||    " + kBattery2Columns + "\n");
  // A default LogTime prints each of its three fields as -1.
  EXPECT_EQ(LogLine(3, {}, kBattery1, kNoBattery2),
            "[       3] -1:-1:-1     " + kBattery1Columns + "\n");
}

class MonitorLogTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    path_ = folder_ / "Packwatch.log";
  }

  std::string Contents() const { return ReadFile(path_); }

  // The file holds CR LF endings while LogHeader and LogLine produce bare line feeds, so this puts
  // a carriage return before each line feed to build the expected bytes.
  static std::string CrLf(const std::string& text) {
    std::string out;
    for (char c : text) {
      if (c == '\n') out += '\r';
      out += c;
    }
    return out;
  }

  std::filesystem::path path_;
};

TEST_F(MonitorLogTest, NewFileGetsHeaderAndNumbersFromOne) {
  MonitorLog log;
  log.ResetCounter();
  ASSERT_FALSE(log.Open(path_, false));
  // Open and WriteLine return an error code, so ASSERT_FALSE means success: a default error_code
  // converts to false.
  ASSERT_FALSE(log.WriteLine({9, 5, 7}, kBattery1, kNoBattery2));
  // The header stays the one chosen at Open, even though this line carries battery 2's columns.
  ASSERT_FALSE(log.WriteLine({9, 5, 8}, kBattery1, kBattery2));  // battery 2 attached later
  ASSERT_FALSE(log.Close());
  EXPECT_EQ(Contents(), CrLf(LogHeader(false) + "[       1]  9: 5: 7     " + kBattery1Columns +
                             "\n" + "[       2]  9: 5: 8     " + kBattery1Columns + "    ||    " +
                             kBattery2Columns + "\n"));
  // The counter holds the number the next line will get: two lines numbered from 1 leave it at 3.
  EXPECT_EQ(log.counter(), 3);
}

TEST_F(MonitorLogTest, ExistingFileIsAppendedWithoutHeaderAndTheCountContinues) {
  MonitorLog log;
  // Without ResetCounter, opening a file that does not exist yet still numbers from 1 and writes
  // the header chosen here.
  ASSERT_FALSE(log.Open(path_, true));
  ASSERT_FALSE(log.WriteLine({1, 2, 3}, kBattery1, kBattery2));
  ASSERT_FALSE(log.Close());

  // Stop, then Continue: same path, appended, numbering goes on.
  ASSERT_FALSE(log.Open(path_, true));
  ASSERT_FALSE(log.WriteLine({1, 2, 4}, kBattery1, kNoBattery2));  // battery 2 went away
  ASSERT_FALSE(log.Close());
  EXPECT_EQ(Contents(),
            CrLf(LogHeader(true) + "[       1]  1: 2: 3     " + kBattery1Columns + "    ||    " +
                 kBattery2Columns + "\n" + "[       2]  1: 2: 4     " + kBattery1Columns + "\n"));

  // After Reset the numbers restart at 1 even though the file is appended to.
  log.ResetCounter();
  // The file exists now, so no header is written, whatever the second argument says.
  ASSERT_FALSE(log.Open(path_, false));
  ASSERT_FALSE(log.WriteLine({1, 2, 5}, kBattery1, kNoBattery2));
  ASSERT_FALSE(log.Close());
  // CrLf turns the leading line feed into CR LF, so this also checks that the earlier line ended
  // properly before the renumbered one.
  EXPECT_TRUE(Contents().ends_with(CrLf("\n[       1]  1: 2: 5     " + kBattery1Columns + "\n")));
  const std::string all = Contents();
  // find and rfind agree only when the title row appears once.
  EXPECT_EQ(all.find("+ Counter"), all.rfind("+ Counter"));  // one header only
}

TEST_F(MonitorLogTest, ANewFileAfterLinesRestartsTheCount) {
  MonitorLog log;
  ASSERT_FALSE(log.Open(path_, false));
  ASSERT_FALSE(log.WriteLine({0, 0, 0}, kBattery1, kNoBattery2));
  ASSERT_FALSE(log.WriteLine({0, 0, 1}, kBattery1, kNoBattery2));
  ASSERT_EQ(log.counter(), 3);
  ASSERT_FALSE(log.Open(folder_ / "other.log", false));  // Open closes the previous file
  // Opening a file that did not exist restarts the numbering at 1, even without ResetCounter.
  EXPECT_EQ(log.counter(), 1);
}

TEST_F(MonitorLogTest, AnOpenFailureIsReportedAndNothingIsWritten) {
  MonitorLog log;
  const std::error_code error = log.Open(folder_ / "missing" / "Packwatch.log", false);
  // Expects ENOENT in the system category, because the folder "missing" does not exist.
  EXPECT_EQ(error, std::error_code(ENOENT, std::system_category()));
  EXPECT_FALSE(log.IsOpen());
  // Writing while no file is open reports an error; closing when nothing is open reports none.
  EXPECT_TRUE(log.WriteLine({0, 0, 0}, kBattery1, kNoBattery2));
  EXPECT_FALSE(log.Close());
  EXPECT_TRUE(log.Open(folder_, false));  // a folder is neither opened nor created as a log
  EXPECT_FALSE(log.IsOpen());
}

TEST(CurrentLogTimeTest, GivesATimeOfDay) {
  const LogTime now = CurrentLogTime();
  EXPECT_GE(now.hour, 0);
  EXPECT_LE(now.hour, 23);
  EXPECT_GE(now.minute, 0);
  EXPECT_LE(now.minute, 59);
  EXPECT_GE(now.second, 0);
  // 60 is allowed so that a leap second passes.
  EXPECT_LE(now.second, 60);
}

}  // namespace
}  // namespace formats
