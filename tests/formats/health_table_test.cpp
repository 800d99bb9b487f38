/*
 * Tests of the health table: ParseHealthTable turns file text into rows of key, value and
 * threshold plus an outcome, and LoadHealthTable reads a file either into a HealthTableLoad or
 * into one battery record. The table-driven parse cases compare rows, outcome, short-line number
 * and whether an invalid-argument report is due. The file cases write into the TempFolderTest
 * folder and check several things: that only battery 1's record takes the rows, that HealthVerdict
 * then judges against the matched row, that a short line keeps the rows before it, that reading
 * stops at kHealthFileReadLimit, and that an endless device counts as no file.
 */
#include "formats/health_table.h"

#include "interp/health_verdict.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace formats {
namespace {

using interp::BatteryHealthItem;
using Outcome = HealthTableLoad::Outcome;

// One parse case; shortLine is the 1-based number of the line that stopped parsing, or 0 when none
// did.
struct ParseCase {
  const char* name;
  std::string file;
  std::vector<BatteryHealthItem> items;
  Outcome outcome;
  std::size_t shortLine;
};

// Empty fields are skipped rather than counted, so ",,chemistry[0],,L,,500,," still yields three
// fields. A line with no field or only one field stops the parse with kShortLine and its line
// number, keeping the rows before it. Two fields give threshold 0.
TEST(ParseHealthTableTest, FieldsLineEndsAndShortLines) {
  // Threshold traces: "  -1x9" skips the blanks, takes the sign, reads 1 and stops at x, giving
  // -1. "abc" gives 0. Eleven nines clamp to 2147483647, and their negative to -2147483648. Only A
  // to Z in the key are lowered, so byte \xC9 becomes U+00C9 unchanged.
  const ParseCase cases[] = {
      {"example lines",
       "chemistry[0],L,500\nDeviceName,PK-01,300\n",
       {{L"chemistry[0]", L"L", 500}, {L"devicename", L"PK-01", 300}},
       Outcome::kLoaded,
       0},
      {"only A-Z lower-cased, value kept",
       "Chemistry[0],Li,7\nDEVICE NAME\xC9, Pk 01 ,8",
       {{L"chemistry[0]", L"Li", 7}, {L"device name\u00C9", L" Pk 01 ", 8}},
       Outcome::kLoaded,
       0},
      {"empty fields skipped",
       ",,chemistry[0],,L,,500,,",
       {{L"chemistry[0]", L"L", 500}},
       Outcome::kLoaded,
       0},
      {"blank value kept",
       "chemistry[0], L,500",
       {{L"chemistry[0]", L" L", 500}},
       Outcome::kLoaded,
       0},
      {"CR LF line ends",
       "a,b,1\r\nc,d,2\r\n",
       {{L"a", L"b", 1}, {L"c", L"d", 2}},
       Outcome::kLoaded,
       0},
      {"missing last line end counts",
       "a,b,1\nc,d,2",
       {{L"a", L"b", 1}, {L"c", L"d", 2}},
       Outcome::kLoaded,
       0},
      {"CR without LF stays in the line", "a,b\r", {{L"a", L"b\r", 0}}, Outcome::kLoaded, 0},
      {"two fields give threshold 0",
       "devicename,PK-01",
       {{L"devicename", L"PK-01", 0}},
       Outcome::kLoaded,
       0},
      {"threshold: blanks, sign, stop at non-digit",
       "a,b,  -1x9\nc,d,+42 cycles\ne,f,abc",
       {{L"a", L"b", -1}, {L"c", L"d", 42}, {L"e", L"f", 0}},
       Outcome::kLoaded,
       0},
      {"threshold saturates",
       "a,b,99999999999\nc,d,-99999999999",
       {{L"a", L"b", 2147483647}, {L"c", L"d", -2147483647 - 1}},
       Outcome::kLoaded,
       0},
      {"fields after the third ignored", "a,b,3,4,5", {{L"a", L"b", 3}}, Outcome::kLoaded, 0},
      {"empty file", "", {}, Outcome::kLoaded, 0},
      {"empty line stops", "a,b,1\n\nc,d,2\n", {{L"a", L"b", 1}}, Outcome::kShortLine, 2},
      {"empty CR LF line stops",
       "a,b,1\r\n\r\nc,d,2\r\n",
       {{L"a", L"b", 1}},
       Outcome::kShortLine,
       2},
      {"commas only stop", "a,b,1\n,,,\nc,d,2", {{L"a", L"b", 1}}, Outcome::kShortLine, 2},
      {"single field stops", "onlykey\na,b,1", {}, Outcome::kShortLine, 1},
      {"single field after commas stops",
       "a,b,1\nc,d,2\n,,key,",
       {{L"a", L"b", 1}, {L"c", L"d", 2}},
       Outcome::kShortLine,
       3},
  };
  for (const ParseCase& c : cases) {
    const HealthTableLoad load = ParseHealthTable(c.file);
    EXPECT_EQ(load.items, c.items) << c.name;
    EXPECT_EQ(load.outcome, c.outcome) << c.name;
    EXPECT_EQ(load.shortLineNumber, c.shortLine) << c.name;
    // A report is due exactly when a short line stopped the parse, never for an empty file or a
    // clean load.
    EXPECT_EQ(load.ShouldReportInvalidArgument(), c.outcome == Outcome::kShortLine) << c.name;
  }
}

class LoadHealthTableTest : public TempFolderTest {};

TEST_F(LoadHealthTableTest, MissingOrUnreadableFileLeavesTheTableEmptySilently) {
  HealthTableLoad load = LoadHealthTable(folder_ / "BatteryHealth.txt");
  EXPECT_TRUE(load.items.empty());
  EXPECT_EQ(load.outcome, Outcome::kNoFile);
  EXPECT_FALSE(load.ShouldReportInvalidArgument());

  // A directory in place of the file is treated like a missing file: kNoFile with no rows.
  load = LoadHealthTable(folder_);
  EXPECT_EQ(load.outcome, Outcome::kNoFile);
  EXPECT_TRUE(load.items.empty());
}

// One verdict case; chemistry and deviceName are given to both batteries.
struct VerdictCase {
  const char* name;
  std::string file;
  const wchar_t* chemistry;
  const wchar_t* deviceName;
  std::int32_t threshold;  // of the row battery 1 is judged against
};

// The file goes into battery 1's record only; the verdict then uses the matched row.
TEST_F(LoadHealthTableTest, FileRowsDecideBatteryOneThresholdAndBatteryTwoKeepsTheDefault) {
  // The value is compared case-sensitively and with its blanks, so "l" and " L" find no row, and
  // battery 1 then shows 300 like battery 2. When two lines match, the first one wins. Rows after
  // a short line are never read.
  const VerdictCase cases[] = {
      {"key lower-cased, value case-sensitive", "Chemistry[0],L,500\n", L"LION", L"PK", 500},
      {"lower-case value does not match", "chemistry[0],l,500\n", L"LION", L"PK", 300},
      {"blank before the value never matches", "chemistry[0], L,500\n", L"LION", L"PK", 300},
      {"skipped empty field", "chemistry[0],,L,500\n", L"LION", L"PK", 500},
      {"first of two matching lines", "devicename,PK,100\r\nchemistry[0],L,200\r\n", L"LION", L"PK",
       100},
      {"threshold -1", "chemistry[0],L,-1", L"LION", L"PK", -1},
      {"rows before a short line stay", "devicename,PK,42\n\nchemistry[0],L,1\n", L"LION", L"PK",
       42},
      {"rows after a short line are not read", "x,y,1\n\nchemistry[0],L,1\n", L"LION", L"PK", 300},
  };
  for (const VerdictCase& c : cases) {
    const std::filesystem::path file = WriteFile("BatteryHealth.txt", c.file);
    interp::BatteryRecord first(1);
    interp::BatteryRecord second(2);
    // Only the first record takes the file; the second keeps an empty table.
    LoadHealthTable(first, file);
    // Both records describe the same present battery, so any difference in threshold comes from
    // the table alone.
    for (interp::BatteryRecord* record : {&first, &second}) {
      record->WithLock([&](interp::BatteryInfo& info) {
        info.present = true;
        info.healthCheckEnabled = true;
        info.deviceChemistry = c.chemistry;
        info.deviceName = c.deviceName;
        info.cycleCount = 300;
      });
      // The threshold is read only after HealthVerdict has run on each record.
      record->HealthVerdict();
    }
    EXPECT_EQ(first.HealthThreshold(), c.threshold) << c.name;
    EXPECT_EQ(second.HealthThreshold(), 300) << c.name;
    EXPECT_TRUE(second.Snapshot().healthTable.empty()) << c.name;
  }
}

TEST_F(LoadHealthTableTest, ShortLineIsReportedOnceWithTheRowsBeforeIt) {
  const std::filesystem::path file = WriteFile("BatteryHealth.txt", "devicename,PK,42\n,\nx,y,1\n");
  interp::BatteryRecord first(1);
  const HealthTableLoad load = LoadHealthTable(first, file);
  EXPECT_TRUE(load.ShouldReportInvalidArgument());
  EXPECT_EQ(load.shortLineNumber, 2u);
  EXPECT_EQ(first.Snapshot().healthTable,
            (std::vector<BatteryHealthItem>{{L"devicename", L"PK", 42}}));
}

// A huge file costs what its first MiB costs: the rows stop at the last whole line before the
// limit, the cut is said, and every copy of the record shares the one table read.
TEST_F(LoadHealthTableTest, OnlyTheFirstMiBIsReadAndTheRowsAreSharedNotCopied) {
  const std::string line = "devicename,PK-0000000,100\n";  // 26 bytes
  std::string bytes;
  while (bytes.size() < kHealthFileReadLimit + 20 * line.size()) bytes += line;
  // For example, a limit of 260 bytes would give 10 whole lines of 26 bytes.
  const std::size_t wholeLines = kHealthFileReadLimit / line.size();
  bytes[wholeLines * line.size() + 3] = 'X';  // the line cut by the limit differs from the rest
  bytes += ",";                               // and the file ends in a line that is too short
  const std::filesystem::path file = WriteFile("BatteryHealth.txt", bytes);

  interp::BatteryRecord first(1);
  const HealthTableLoad load = LoadHealthTable(first, file);
  // The cut is reported through truncated while the outcome stays kLoaded; the trailing "," line
  // beyond the limit is never seen, so there is no kShortLine.
  EXPECT_TRUE(load.truncated);
  EXPECT_EQ(load.outcome, Outcome::kLoaded);
  EXPECT_EQ(load.items.size(), wholeLines);
  const interp::BatteryInfo a = first.Snapshot();
  const interp::BatteryInfo b = first.Snapshot();
  EXPECT_EQ(a.healthTable.size(), wholeLines);
  // Two snapshots of one record point at the same row storage instead of each holding a copy.
  EXPECT_TRUE(a.healthTable.SharesRowsWith(b.healthTable));

  // A single line well under the limit is not marked truncated.
  const HealthTableLoad small = LoadHealthTable(WriteFile("small.txt", line));
  EXPECT_FALSE(small.truncated);
  EXPECT_EQ(small.items.size(), 1u);
}

TEST_F(LoadHealthTableTest, AnEndlessDeviceIsNoFile) {
  if (!std::filesystem::exists("/dev/zero")) GTEST_SKIP() << "no /dev/zero";
  // /dev/zero never ends, and the load reports it as no file with no rows.
  const HealthTableLoad load = LoadHealthTable("/dev/zero");
  EXPECT_EQ(load.outcome, Outcome::kNoFile);
  EXPECT_TRUE(load.items.empty());
}

}  // namespace
}  // namespace formats
