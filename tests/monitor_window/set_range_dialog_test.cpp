// The Y-range dialog: the spin rules, OK applying the limits to the chart, Cancel restoring them.
#include "monitor/set_range_dialog.h"

#include "monitor/oscope_ctrl.h"

#include <gtest/gtest.h>
#include <QTest>
#include <QWidget>

#include <memory>
#include <vector>

namespace monitor {
namespace {

using Limits = CSetRange::Limits;

constexpr int kValueIds[] = {111, 112, 113, 114, 115, 116};
constexpr int kDown = 1;  // what the down arrow reports
constexpr int kUp = -1;

class SetRangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    chart.SetAxisFlags({&on, &on, &on, &on});
    ASSERT_TRUE(chart.Create(&parent, QRect(7, 7, 426, 266)));
    chart.SetRange(0, 50);
    chart.SetLineRange(0, 0, 50);
    chart.SetLineRange(1, 0, 20000);
    chart.SetLineRange(2, -2000, 3000);
    chart.SetLineRange(3, 0, 50);
    dialog.SetScope(&chart);
  }

  void Show(const Limits& limits) {
    for (int i = 0; i < 6; ++i) dialog.Label(kValueIds[i])->setText(QString::number(limits[i]));
  }

  int DrawnPixels() const {
    const QImage plot = chart.PlotImage();
    int drawn = 0;
    for (int y = 0; y < chart.clientHeight(); ++y) {
      for (int x = 0; x < chart.clientWidth(); ++x) drawn += (plot.pixel(x, y) & 0xffffff) != 0;
    }
    return drawn;
  }

  QWidget parent;
  bool on = true;
  COScopeCtrl chart;
  CSetRange dialog;
};

TEST_F(SetRangeTest, CreatedHiddenTopmostWithTheInitialLimits) {
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.windowTitle(), "Setting OScope Y Range");
  EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(dialog.appliedLimits(), (Limits{0, 50, 0, 20, -2, 3}));
  const char* shown[] = {"0", "50", "0", "20", "-2", "3"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(dialog.Label(kValueIds[i])->text(), shown[i]);
}

TEST_F(SetRangeTest, SpinRules) {
  const struct {
    const char* what;
    Limits from;
    int spin;
    int delta;
    int clicks;
    Limits to;
  } cases[] = {
      {"temperature upper up to 100 and no further",
       {0, 50, 0, 20, -2, 3},
       106,
       kUp,
       6,
       {0, 100, 0, 20, -2, 3}},
      {"temperature lower does not reach the upper",
       {40, 50, 0, 20, -2, 3},
       105,
       kUp,
       1,
       {40, 50, 0, 20, -2, 3}},
      {"temperature upper does not reach the lower",
       {40, 50, 0, 20, -2, 3},
       106,
       kDown,
       1,
       {40, 50, 0, 20, -2, 3}},
      {"temperature lower down to 0 and no further",
       {20, 50, 0, 20, -2, 3},
       105,
       kDown,
       3,
       {0, 50, 0, 20, -2, 3}},
      {"temperature upper down to lower + 20",
       {0, 50, 0, 20, -2, 3},
       106,
       kDown,
       2,
       {0, 30, 0, 20, -2, 3}},
      {"voltage upper at 20 stays", {0, 50, 0, 20, -2, 3}, 108, kUp, 1, {0, 50, 0, 20, -2, 3}},
      {"voltage lower up to 15 and no further",
       {0, 50, 0, 20, -2, 3},
       107,
       kUp,
       4,
       {0, 50, 15, 20, -2, 3}},
      {"voltage upper down to 5 and no further",
       {0, 50, 0, 20, -2, 3},
       108,
       kDown,
       4,
       {0, 50, 0, 5, -2, 3}},
      {"current lower down to -10 and no further",
       {0, 50, 0, 20, -2, 3},
       109,
       kDown,
       9,
       {0, 50, 0, 20, -10, 3}},
      {"current upper up to 10 and no further",
       {0, 50, 0, 20, -2, 3},
       110,
       kUp,
       8,
       {0, 50, 0, 20, -2, 10}},
      {"current lower up to upper - 1", {0, 50, 0, 20, -2, 3}, 109, kUp, 6, {0, 50, 0, 20, 2, 3}},
      {"current upper down to lower + 1",
       {0, 50, 0, 20, -2, 3},
       110,
       kDown,
       6,
       {0, 50, 0, 20, -2, -1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Show(c.from);
    for (int i = 0; i < c.clicks; ++i) dialog.OnDeltaPos(c.spin, c.delta);
    EXPECT_EQ(dialog.shownLimits(), c.to);
  }
}

TEST_F(SetRangeTest, ClicksOnTheSpinArrowsStepAsTheyShow) {
  dialog.show();
  gui::UpDown* upper = dialog.Spin(106);
  const QPoint upArrow(upper->width() - 4, 3);
  const QPoint downArrow(upper->width() - 4, upper->height() - 4);
  QTest::mouseClick(upper, Qt::LeftButton, {}, upArrow);
  EXPECT_EQ(dialog.Label(112)->text(), "60");
  QTest::mouseClick(dialog.Spin(109), Qt::LeftButton, {}, downArrow);
  EXPECT_EQ(dialog.Label(115)->text(), "-3");
  QTest::mouseClick(upper, Qt::LeftButton, {}, downArrow);
  EXPECT_EQ(dialog.Label(112)->text(), "50");
  dialog.hide();
}

TEST_F(SetRangeTest, OkAppliesTheLimitsToTheChartAndClearsIt) {
  const double values[4] = {25, 10000, 500, 15};
  for (int i = 0; i < 5; ++i) chart.AppendPoints(values);
  ASSERT_GT(DrawnPixels(), 0);
  const int plotLeft = chart.plotRect().left;
  dialog.show();

  Show({0, 100, 5, 20, -10, 10});
  dialog.Button(1)->click();

  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.appliedLimits(), (Limits{0, 100, 5, 20, -10, 10}));
  const struct {
    int line;
    double lower, upper;
  } lines[] = {{0, 0, 100}, {1, 5000, 20000}, {2, -10000, 10000}, {3, 0, 50}};
  for (const auto& l : lines) {
    EXPECT_EQ(chart.line(l.line).lower, l.lower) << l.line;
    EXPECT_EQ(chart.line(l.line).upper, l.upper) << l.line;
    EXPECT_DOUBLE_EQ(chart.line(l.line).factor, chart.plotHeight() / (l.upper - l.lower));
  }
  EXPECT_EQ(chart.lowerLimit(), 0.0);
  EXPECT_EQ(chart.upperLimit(), 50.0);
  EXPECT_EQ(chart.plotRect().left, plotLeft + 5);  // two digits for 100
  EXPECT_EQ(DrawnPixels(), 0);
}

TEST_F(SetRangeTest, CancelAndTheCloseBoxRestoreTheAppliedLimits) {
  for (auto close :
       {+[](CSetRange& d) { d.Button(2)->click(); }, +[](CSetRange& d) { d.close(); }}) {
    dialog.show();
    dialog.OnDeltaPos(106, kUp);
    dialog.OnDeltaPos(109, kDown);
    dialog.OnDeltaPos(107, kUp);
    ASSERT_NE(dialog.shownLimits(), dialog.appliedLimits());
    close(dialog);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.shownLimits(), (Limits{0, 50, 0, 20, -2, 3}));
    EXPECT_EQ(chart.line(0).upper, 50.0);
    EXPECT_EQ(chart.line(2).lower, -2000.0);
  }

  // After an OK, Cancel returns to the newly applied limits.
  Show({10, 50, 0, 20, -2, 3});
  dialog.Button(1)->click();
  dialog.show();
  dialog.OnDeltaPos(105, kUp);
  dialog.Button(2)->click();
  EXPECT_EQ(dialog.shownLimits(), (Limits{10, 50, 0, 20, -2, 3}));
}

}  // namespace
}  // namespace monitor
