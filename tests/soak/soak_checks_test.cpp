// The soak's judgements on hand-made data: the log check reads what the monitor's own writer
// produces and catches each way a log can go wrong; the slope; the record-agreement window.
#include "tests/soak/soak_checks.h"
#include "formats/monitor_log.h"
#include "tests/support/battery_packs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace {

// Puts a CR before every LF to give the line ends CheckLog demands; a CR already present would be
// kept, giving CR CR LF.
std::string CrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Fixed readings come from PresentPack, then present is overridden so the same values can stand
// for an absent slot.
interp::BatteryInfo Battery(int index, bool present, std::int16_t current) {
  interp::BatteryInfo b = testing_support::PresentPack(index, {.relativeStateOfCharge = 100,
                                                               .voltage = 12600,
                                                               .current = current,
                                                               .temperature = -5.5f,
                                                               .remainingCapacity = 4000,
                                                               .fullChargeCapacity = 5000,
                                                               .cycleCount = 300});
  b.present = present;
  return b;
}

// A log as the monitor writes it: the header, then lines numbered from `first`.
std::string Log(int first, int count, formats::LogTime time = {23, 59, 58}) {
  // Every line gets the same time, so the time of day never goes back within one log; counters run
  // from first to first+count-1.
  std::string text = formats::LogHeader(true);
  for (int i = 0; i < count; ++i) {
    // Battery 2 comes and goes; battery 1 discharges.
    text += formats::LogLine(first + i, time, Battery(1, true, -1500), Battery(2, i % 2 == 0, 0));
  }
  return CrLf(text);
}

TEST(SoakLogCheck, AcceptsWhatTheMonitorWrites) {
  // Five lines from 7 give counters 7 to 11; header lines are not counted.
  const soak::LogVerdict verdict = soak::CheckLog(Log(7, 5));
  EXPECT_TRUE(verdict.ok()) << testing::PrintToString(verdict.faults);
  EXPECT_EQ(verdict.lines, 5);
  EXPECT_EQ(verdict.firstCounter, 7);
  EXPECT_EQ(verdict.lastCounter, 11);
}

TEST(SoakLogCheck, AcceptsTheTimeOfDayStartingAgainAtMidnight) {
  // 23:59:59 then 00:00:00 is 86399 then 0, inside the midnight allowance.
  std::string text = Log(1, 1, {23, 59, 59});
  text += CrLf(formats::LogLine(2, {0, 0, 0}, Battery(1, true, 0), Battery(2, false, 0)));
  EXPECT_TRUE(soak::CheckLog(text).ok());
}

TEST(SoakLogCheck, CatchesEveryWayALogGoesWrong) {
  const std::string good = Log(1, 3);
  const std::string line2 =
      CrLf(formats::LogLine(2, {23, 59, 58}, Battery(1, true, -1500), Battery(2, false, 0)));
  const std::size_t at = good.find(line2.substr(0, 12));
  ASSERT_NE(at, std::string::npos);
  struct Case {
    const char* name;
    std::string bytes;
    const char* fault;
  };
  const Case cases[] = {
      {"cut short", good.substr(0, good.size() - 30), "cut short"},
      {"line lost", good.substr(0, at) + good.substr(at + line2.size()), "counter 3 after 1"},
      {"half a line", good.substr(0, at + 40) + "\r\n" + good.substr(at + line2.size()),
       "not a whole"},
      {"bare LF", good.substr(0, good.size() - 2) + "\n", "cut short"},
      {"time back",
       good + CrLf(formats::LogLine(4, {12, 0, 0}, Battery(1, true, 0), Battery(2, false, 0))),
       "went back"},
      {"no header", good.substr(good.find("\r\n[") + 2), "not the header"},
  };
  for (const Case& c : cases) {
    const soak::LogVerdict verdict = soak::CheckLog(c.bytes);
    EXPECT_FALSE(verdict.ok()) << c.name;
    // A case passes if its fault is among those kept; other faults may appear beside it.
    EXPECT_THAT(verdict.faults, testing::Contains(testing::HasSubstr(c.fault))) << c.name;
  }
}

TEST(SoakSlope, IsTheLeastSquaresSlope) {
  // Points on 10 + 2x give exactly 2; for 10,11,10,11, sxy is 1 and sxx is 5, so 0.2; one sample
  // returns 0.
  EXPECT_DOUBLE_EQ(soak::Slope({{0, 10}, {1, 12}, {2, 14}, {3, 16}}), 2.0);
  EXPECT_NEAR(soak::Slope({{0, 10}, {1, 11}, {2, 10}, {3, 11}}), 0.2, 1e-12);
  EXPECT_EQ(soak::Slope({{5, 1}}), 0.0);
}

// Only voltage and presence vary; the other fields are fixed, so voltage alone decides matches.
soak::Reading Pack(std::uint16_t voltage, bool present = true) {
  soak::Reading r;
  r.present = present;
  r.voltage = voltage;
  r.relativeStateOfCharge = 50;
  r.remaining = 2000;
  r.serial = 0x1234;
  r.acPresent = true;
  return r;
}

TEST(SoakAgreement, RecordLagsBehindTheMachineByTheAgeOfItsValues) {
  // Voltage 12000 + i is read at i × 0.1 s, so voltage v was last seen at (v − 12000) / 10 s.
  soak::MachineHistory history(3.0);
  for (int i = 0; i <= 20; ++i)
    history.Add(i * 0.1, Pack(static_cast<std::uint16_t>(12000 + i)), false);

  const auto fresh = history.Judge(2.0, Pack(12020), 1.0);
  EXPECT_TRUE(fresh.judged && fresh.agreed);
  EXPECT_NEAR(fresh.lag, 0.0, 1e-9);
  // 12014 was read at 1.4 s, 0.6 s before now.
  const auto old = history.Judge(2.0, Pack(12014), 1.0);
  EXPECT_TRUE(old.agreed);
  EXPECT_NEAR(old.lag, 0.6, 1e-9);
  // AC matches and voltage 11000 never appears, so voltage is the first field not seen.
  const auto never = history.Judge(2.0, Pack(11000), 1.0);
  EXPECT_TRUE(never.judged);
  EXPECT_FALSE(never.agreed);
  EXPECT_EQ(never.disagreement, "voltage");

  // Without the pack's identity (over I2C) the serial number is not compared.
  soak::Reading anonymous = Pack(12020);
  // Serial 0 was never seen; once identity is false, the serial comparison always passes.
  anonymous.serial = 0;
  EXPECT_EQ(history.Judge(2.0, anonymous, 1.0).disagreement, "serial number");
  anonymous.identity = false;
  EXPECT_TRUE(history.Judge(2.0, anonymous, 1.0).agreed);
}

TEST(SoakAgreement, PackValuesCountOnlyWhileThePackWasThereAndFaultsSuspendJudging) {
  soak::MachineHistory history(3.0);
  history.Add(0.0, Pack(12000), false);
  history.Add(1.0, Pack(0, false), false);
  history.Add(2.0, Pack(0, false), false);
  // A record still showing the pack a second after it was pulled.
  const auto stale = history.Judge(2.0, Pack(12000), 1.5);
  EXPECT_TRUE(stale.agreed);
  EXPECT_NEAR(stale.lag, 2.0, 1e-9);
  // An absent record compares presence only, matched at 2.0 s.
  EXPECT_TRUE(history.Judge(2.0, Pack(0, false), 1.5).agreed);
  // A zero voltage seen while the pack was absent is no pack value.
  EXPECT_FALSE(history.Judge(2.0, Pack(0, true), 1.5).agreed);

  // A disturbed reading at 2.5 s falls in the window 1.6 to 2.6 s, so that judgement is skipped.
  history.Add(2.5, Pack(0, false), true);
  EXPECT_FALSE(history.Judge(2.6, Pack(0, false), 1.0).judged) << "a bus fault within the window";
  // An empty history is never judged.
  EXPECT_FALSE(soak::MachineHistory(3.0).Judge(1.0, Pack(1), 1.0).judged) << "no history";
  // Readings too far apart within the window: a value may have come and gone unseen.
  EXPECT_TRUE(history.Judge(2.0, Pack(0, false), 1.5, 1.0).judged);
  EXPECT_FALSE(history.Judge(2.0, Pack(0, false), 1.5, 0.5).judged);
}

}  // namespace
