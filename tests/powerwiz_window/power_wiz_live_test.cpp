#include "tests/powerwiz_window/live_power_wiz.h"

#include <gtest/gtest.h>
#include <QLineEdit>

namespace powerwiz_test {
namespace {

TEST_F(LivePowerWizTest, WindowFollowsTheMachinesS3AndD3ReadingsEveryTick) {
  ASSERT_NO_FATAL_FAILURE(Start("window-wmi"));
  ASSERT_NO_FATAL_FAILURE(Tick());
  const std::int32_t remaining = session_->powerWizData().remainingCapacity;
  ASSERT_GT(remaining, 0);

  // S3 12 V at -500 mA, D3 11 V at -1000 mA, in the EC's words (currents two's complement).
  WriteEcWord(vnb::ec::kS3Voltage, 12000);
  WriteEcWord(vnb::ec::kS3Voltage + 2, 0xFE0C);
  WriteEcWord(vnb::ec::kS3Voltage + 4, 11000);
  WriteEcWord(vnb::ec::kS3Voltage + 6, 0xFC18);
  ASSERT_NO_FATAL_FAILURE(Tick());
  EXPECT_EQ(window_->Edit(118)->text(), "12000");
  EXPECT_EQ(window_->Edit(119)->text(), "-500");
  EXPECT_EQ(window_->Edit(120)->text(), "6000");
  EXPECT_EQ(window_->Edit(121)->text(), QString::number(remaining * 60 / 500 * 95 / 100));
  EXPECT_EQ(window_->Edit(123)->text(), "11000");
  EXPECT_EQ(window_->Edit(124)->text(), "-1000");
  EXPECT_EQ(window_->Edit(125)->text(), "11000");
  EXPECT_EQ(window_->Edit(126)->text(), QString::number(remaining * 60 / 1000 * 95 / 100));

  // Charging in S3 on the next tick: no run time, while the window stays hidden.
  WriteEcWord(vnb::ec::kS3Voltage + 2, 1500);
  ASSERT_NO_FATAL_FAILURE(Tick());
  EXPECT_EQ(window_->Edit(119)->text(), "1500");
  EXPECT_EQ(window_->Edit(120)->text(), "18000");
  EXPECT_EQ(window_->Edit(121)->text(), "0");
  EXPECT_FALSE(window_->isVisible());
}

}  // namespace
}  // namespace powerwiz_test
