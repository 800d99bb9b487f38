// The strip chart against facts worked out by hand from its description, for a 420 x 260 client
// set up as the monitor sets it up: global scale 0..50, temperature 0..50, voltage 0..20000,
// current -2000..3000, throttle 0..50. Then plotTop 10, plotBottom 235, plotHeight 225,
// plotRight 420 - 62 = 358, and the temperature factor is 225 / 50 = 4.5 pixels per degree.
#include "monitor/oscope_ctrl.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <array>
#include <limits>
#include <memory>
#include <set>
#include <vector>

namespace monitor {
namespace {

constexpr QRgb kBlack = 0xff000000;
constexpr QRgb kRed = 0xffff0000;
constexpr QRgb kCyan = 0xff00ffff;
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

class ChartTest : public ::testing::Test {
 protected:
  // client: the client size; the control's window adds a 3-pixel edge on every side.
  void Build(QSize client = {420, 260}, double temperatureUpper = 50, double globalLower = 0) {
    chart = std::make_unique<COScopeCtrl>();
    chart->SetAxisFlags({&switches[0], &switches[1], &switches[2], &switches[3]});
    ASSERT_TRUE(chart->Create(&parent, QRect(QPoint(7, 7), client + QSize(6, 6))));
    chart->SetRange(globalLower, 50.0);
    chart->SetLineRange(0, 0, temperatureUpper);
    chart->SetLineRange(1, 0, 20000);
    chart->SetLineRange(2, -2000, 3000);
    chart->SetLineRange(3, 0, 50);
    chart->SetXUnits(QString());
    chart->SetYUnits(QString());
    chart->SetLineName(0, QStringLiteral("Temperature"));
    chart->SetLineName(1, QStringLiteral("Voltage"));
    chart->SetLineName(2, QStringLiteral("Current"));
    chart->SetLineName(3, QStringLiteral("Throttle"));
  }

  void SetUp() override { Build(); }

  // Only the temperature line draws, so the plot image holds one line.
  void Temperature(std::initializer_list<double> values) {
    for (double value : values) {
      const double set[4] = {value, kNone, kNone, kNone};
      chart->AppendPoints(set);
    }
  }

  QRgb Face() const { return chart->faceColor().rgb(); }

  QWidget parent;
  bool switches[4] = {true, true, true, false};
  std::unique_ptr<COScopeCtrl> chart;
};

// Red columns of one row of an image, within [from, to].
std::vector<int> RedColumns(const QImage& image, int y, int from, int to) {
  std::vector<int> columns;
  for (int x = from; x <= to; ++x) {
    if (image.pixel(x, y) == kRed) columns.push_back(x);
  }
  return columns;
}

std::vector<int> Range(int first, int last) {
  std::vector<int> values;
  for (int v = first; v <= last; ++v) values.push_back(v);
  return values;
}

TEST_F(ChartTest, LayoutOfTheMonitorsChart) {
  EXPECT_EQ(chart->clientWidth(), 420);
  EXPECT_EQ(chart->clientHeight(), 260);
  const ScopeRect plot = chart->plotRect();
  EXPECT_EQ(plot.left, 30);
  EXPECT_EQ(plot.top, 10);
  EXPECT_EQ(plot.right, 358);
  EXPECT_EQ(plot.bottom, 235);
  EXPECT_EQ(chart->plotWidth(), 328);
  EXPECT_EQ(chart->plotHeight(), 225);
  EXPECT_DOUBLE_EQ(chart->line(0).factor, 4.5);
  EXPECT_EQ(chart->GridImage().size(), QSize(420, 260));
  EXPECT_EQ(chart->PlotImage().size(), QSize(1000, 260));
  EXPECT_EQ(chart->size(), QSize(426, 266));
}

TEST_F(ChartTest, RepeatedRedrawsKeepTheRightEdge) {
  for (int i = 0; i < 12; ++i) chart->InvalidateCtrl(false);
  EXPECT_EQ(chart->plotRect().right, 358);
  EXPECT_EQ(chart->plotWidth(), 328);
}

TEST_F(ChartTest, LeftEdgeFollowsTheDigitsOfTheLimits) {
  struct Case {
    double temperatureUpper;
    double globalLower;
    int plotLeft;
  };
  // (yDecimals 1 + 4 + digits) x 5; digits from the temperature upper limit and the global lower.
  for (const Case& c : {Case{50, 0, 30}, Case{100, 0, 35}, Case{5, 0, 25}, Case{0, 0, 25},
                        Case{5, -1000, 40}, Case{0.05, 0, 30}}) {
    SCOPED_TRACE(c.temperatureUpper);
    Build({420, 260}, c.temperatureUpper, c.globalLower);
    EXPECT_EQ(chart->plotRect().left, c.plotLeft);
    EXPECT_EQ(chart->plotWidth(), 358 - c.plotLeft);
    // The plot's background starts at the left edge; the frame sits one column to its left.
    EXPECT_EQ(chart->GridImage().pixel(c.plotLeft + 1, 20), kBlack);
    EXPECT_NE(chart->GridImage().pixel(c.plotLeft - 1, 20), kBlack);
    EXPECT_EQ(chart->GridImage().pixel(c.plotLeft - 2, 20), Face());
  }
}

TEST_F(ChartTest, GridDotsInsideThePlot) {
  // Horizontal lines at t x 225 / 10 + 10, dotted from x = 30 every 4 pixels while x < 358.
  const std::set<int> rows = {32, 55, 77, 100, 122, 145, 167, 190, 212};
  // Vertical: step 328 / 9 = 36, rest 4 at the left: x = 34, 70, ..., 322 (plotRight - step),
  // dotted from y = 10 every 4 pixels while y < 235.
  const std::set<int> columns = {34, 70, 106, 142, 178, 214, 250, 286, 322};
  const QImage& grid = chart->GridImage();
  int dots = 0;
  for (int y = 11; y <= 235; ++y) {
    for (int x = 31; x <= 358; ++x) {
      const bool dot = (rows.count(y) && (x - 30) % 4 == 0 && x < 358) ||
                       (columns.count(x) && (y - 10) % 4 == 0 && y < 235);
      ASSERT_EQ(grid.pixel(x, y), dot ? kCyan : kBlack) << x << "," << y;
      dots += dot;
    }
  }
  EXPECT_GT(dots, 900);
  // The dots of the first row and column sit on the frame's inner line.
  EXPECT_EQ(grid.pixel(30, 32), kCyan);
  EXPECT_EQ(grid.pixel(70, 10), kCyan);
}

// A label drawn as the chart draws text: a cell of the text's advance x the font height in the
// background colour, the text on its baseline. (left, top) is the cell's corner.
struct Label {
  QString text;
  int left;
  int top;
  QColor ink;
};

// Expects the label's cell, pixel for pixel, at its place in the image (clipped to the image and
// to the rows above `bottom`).
void ExpectLabel(const QImage& image, const Label& label, QColor paper, int bottom = 1 << 20) {
  const QFont font = COScopeCtrl::SurfaceFont();
  const QFontMetrics metrics(font);
  QImage cell(metrics.horizontalAdvance(label.text), metrics.height(), QImage::Format_RGB32);
  cell.fill(paper);
  {
    QPainter painter(&cell);
    painter.setFont(font);
    painter.setPen(label.ink);
    painter.drawText(QPoint(0, metrics.ascent()), label.text);
  }
  int mismatches = 0;
  for (int y = 0; y < cell.height(); ++y) {
    for (int x = 0; x < cell.width(); ++x) {
      const QPoint at(label.left + x, label.top + y);
      if (!image.rect().contains(at) || at.y() >= bottom) continue;
      mismatches += image.pixel(at) != cell.pixel(x, y);
    }
  }
  if (mismatches && qEnvironmentVariableIsSet("CHART_TEST_DUMP")) {
    cell.save("/tmp/label_expected.png");
    image.copy(label.left, label.top, cell.width(), cell.height()).save("/tmp/label_actual.png");
  }
  EXPECT_EQ(mismatches, 0) << label.text.toStdString() << " at " << label.left << "," << label.top;
}

int Advance(const QString& text) {
  return QFontMetrics(COScopeCtrl::SurfaceFont()).horizontalAdvance(text);
}

int Ascent() { return QFontMetrics(COScopeCtrl::SurfaceFont()).ascent(); }

// Right-aligned at column x, top at y.
Label RightTop(const char* text, int x, int y, QColor ink) {
  const QString s = QString::fromLatin1(text);
  return {s, x - Advance(s), y, ink};
}

// Right-aligned at column x, baseline at y.
Label RightBaseline(const char* text, int x, int y, QColor ink) {
  const QString s = QString::fromLatin1(text);
  return {s, x - Advance(s), y - Ascent(), ink};
}

const QColor kTemperatureInk(255, 0, 0);
const QColor kThrottleInk(0, 0, 255);
const QColor kCurrentInk(248, 177, 11);
const QColor kVoltageInk(198, 0, 99);

TEST_F(ChartTest, LabelsOnEveryGridLineWhenThereIsRoom) {
  switches[3] = true;
  chart->InvalidateCtrl(true);
  // 225 / 10 = 22 >= 14: a label per grid line, 7 pixels above it (rows 32, 55, ... 212).
  const int tops[9] = {25, 48, 70, 93, 115, 138, 160, 183, 205};
  std::vector<Label> labels = {
      RightTop("50", 26, 3, kTemperatureInk), RightBaseline("0", 26, 235, kTemperatureInk),
      RightTop("3.0", 420, 3, kCurrentInk), RightBaseline("-2.0", 420, 235, kCurrentInk),
      RightTop("20.0", 392, 3, kVoltageInk), RightBaseline("0.0", 392, 235, kVoltageInk),
      // Throttle: 15 on the global scale reads "1", 5 reads "0"; left of the temperature column.
      RightTop("1", 5, 160, kThrottleInk), RightTop("0", 5, 205, kThrottleInk)};
  const char* temperature[9] = {"45", "40", "35", "30", "25", "20", "15", "10", "5"};
  const char* current[9] = {"2.5", "2.0", "1.5", "1.0", "0.5", "0.0", "-0.5", "-1.0", "-1.5"};
  const char* voltage[9] = {"18.0", "16.0", "14.0", "12.0", "10.0", "8.0", "6.0", "4.0", "2.0"};
  for (int t = 0; t < 9; ++t) {
    labels.push_back(RightTop(temperature[t], 26, tops[t], kTemperatureInk));
    labels.push_back(RightTop(current[t], 420, tops[t], kCurrentInk));
    labels.push_back(RightTop(voltage[t], 392, tops[t], kVoltageInk));
  }
  for (const Label& label : labels) ExpectLabel(chart->GridImage(), label, Face());
}

TEST_F(ChartTest, LabelColumnsMoveWithTheSwitches) {
  // Throttle without temperature takes the temperature column; current without voltage moves in.
  switches[0] = false;
  switches[1] = false;
  switches[3] = true;
  chart->InvalidateCtrl(true);
  ExpectLabel(chart->GridImage(), RightTop("1", 26, 160, kThrottleInk), Face());
  ExpectLabel(chart->GridImage(), RightTop("2.5", 386, 25, kCurrentInk), Face());
  ExpectLabel(chart->GridImage(), RightBaseline("-2.0", 386, 235, kCurrentInk), Face());
}

TEST_F(ChartTest, TopMiddleAndBottomLabelsWithoutRoom) {
  // Client height 170: plotBottom 145, 135 / 10 = 13 < 14. The middle label sits at
  // 145 - 7 + (10 - 145) / 2 = 71 and shows (lower + upper) / 2; no throttle labels.
  switches[3] = true;
  Build({420, 170});
  const std::vector<Label> labels = {
      RightTop("50", 26, 3, kTemperatureInk),       RightTop("25", 28, 71, kTemperatureInk),
      RightBaseline("0", 26, 145, kTemperatureInk), RightTop("3.0", 420, 3, kCurrentInk),
      RightTop("0.5", 420, 71, kCurrentInk),        RightBaseline("-2.0", 420, 145, kCurrentInk),
      RightTop("20.0", 392, 3, kVoltageInk),        RightTop("10.0", 392, 71, kVoltageInk),
      RightBaseline("0.0", 392, 145, kVoltageInk)};
  for (const Label& label : labels) ExpectLabel(chart->GridImage(), label, Face());
  // The rest of the left margin holds no label: no throttle "1" or "0".
  const QImage& grid = chart->GridImage();
  for (int y = 0; y < 150; ++y) {
    for (int x = 0; x < 6; ++x) EXPECT_NE(grid.pixel(x, y), kThrottleInk.rgb()) << x << "," << y;
  }
}

TEST_F(ChartTest, NoLabelsWithEverySwitchOff) {
  switches[0] = switches[1] = switches[2] = switches[3] = false;
  chart->InvalidateCtrl(true);
  const QImage& grid = chart->GridImage();
  // Left margin and right-hand label area, over the plot's rows: face colour only.
  for (int y = 0; y < 238; ++y) {
    for (int x = 0; x < 29; ++x) ASSERT_EQ(grid.pixel(x, y), Face()) << x << "," << y;
    for (int x = 361; x < 420; ++x) ASSERT_EQ(grid.pixel(x, y), Face()) << x << "," << y;
  }
  // The legend remains: line 0's swatch at (plotLeft + 15, plotBottom + 5 + 2).
  EXPECT_EQ(grid.pixel(45, 242), kRed);
}

TEST_F(ChartTest, LegendEntriesAndWrap) {
  const QString names[4] = {QStringLiteral("Temperature"), QStringLiteral("Voltage"),
                            QStringLiteral("Current"),
                            QStringLiteral("Throttle status of the first pack")};
  chart->SetLineName(3, names[3]);
  const int cy = QFontMetrics(COScopeCtrl::SurfaceFont()).height();
  // Row 1 from (plotLeft + 15, plotBottom + 5); an entry is cx + 24 wide.
  int xs[4];
  int ys[4] = {240, 240, 240, 235 + cy + 2};
  xs[0] = 45;
  for (int i = 1; i < 3; ++i) xs[i] = xs[i - 1] + Advance(names[i - 1]) + 24;
  const int next = xs[2] + Advance(names[2]) + 24;
  ASSERT_LE(next, 358) << "the third entry must fit the first row";
  ASSERT_GT(next + 24 + Advance(names[3]), 358) << "the fourth entry must not";
  xs[3] = 32;  // wraps to plotLeft + 2
  const QImage& grid = chart->GridImage();
  const QRgb colours[4] = {kRed, 0xffffc0c0, 0xffffff00, 0xff0000ff};
  const QRgb outline = chart->palette().color(QPalette::WindowText).rgb();
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const int x = xs[i];
    const int y = ys[i];
    for (int dy = 2; dy <= 10 && y + dy < 260; ++dy) {
      for (int dx = 0; dx <= 8; ++dx) ASSERT_EQ(grid.pixel(x + dx, y + dy), colours[i]);
    }
    EXPECT_EQ(grid.pixel(x - 1, y + 1), outline);
    EXPECT_EQ(grid.pixel(x + 9, y + 5), outline);
    // The second row starts 3 pixels above the end of the first row's cells and covers them.
    ExpectLabel(grid, {names[i], x + 12, y, QColor(0, 0, 0)}, Face(), i < 3 ? ys[3] : 260);
  }
}

TEST_F(ChartTest, NewestSegmentEntersAtTheLeftAndOlderOnesMoveRight) {
  // 20 degrees is row 235 - 90 = 145, 40 degrees row 235 - 180 = 55. Samples 1-5 at 20, 6-10 at
  // 40. Sample j's segment was drawn over columns 30..32 and has moved 2 x (10 - j) since.
  Temperature({20, 20, 20, 20, 20, 40, 40, 40, 40, 40});
  const QImage plot = chart->PlotImage();
  // Samples 7-10: flat at row 55 over columns 30..38 (sample 7: 36..38).
  EXPECT_EQ(RedColumns(plot, 55, 0, 999), Range(30, 38));
  // Samples 2-5: flat at row 145 over columns 40..48; sample 6 rose from there at column 40.
  const std::vector<int> row145 = RedColumns(plot, 145, 0, 47);
  EXPECT_EQ(row145, Range(40, 47));
  // Sample 6 is one steep stroke from (40, 145) to (38, 55), moved 8: one pixel per row.
  for (int y = 56; y < 145; ++y) {
    const std::vector<int> columns = RedColumns(plot, y, 0, 999);
    ASSERT_EQ(columns.size(), 1u) << y;
    EXPECT_GE(columns[0], 38);
    EXPECT_LE(columns[0], 40);
  }
  // Sample 1 started from 0 (row 235) at plotLeft + 2, moved 18: columns 48..50.
  EXPECT_EQ(RedColumns(plot, 235, 0, 999), std::vector<int>{50});
  // Nothing left of the plot; the column before the left edge stays clean.
  for (int y = 0; y < 260; ++y) EXPECT_TRUE(RedColumns(plot, y, 0, 29).empty()) << y;
}

TEST_F(ChartTest, ShiftFollowsShiftPixels) {
  chart->SetShiftPixels(5);
  Temperature({40, 40, 40, 20});
  const QImage plot = chart->PlotImage();
  // The newest segment spans plotLeft .. plotLeft + 5; the flat 40s end where 20 begins.
  EXPECT_EQ(RedColumns(plot, 145, 0, 40), Range(30, 30));
  EXPECT_EQ(RedColumns(plot, 55, 0, 999), Range(35, 45));
}

TEST_F(ChartTest, UntickedAndMissingChannelsDrawNothing) {
  switches[1] = false;
  switches[3] = true;
  const double values[4] = {20, 10000, kNone, 15};
  for (int i = 0; i < 5; ++i) chart->AppendPoints(values);
  const QImage plot = chart->PlotImage();
  int voltage = 0, current = 0, throttle = 0;
  for (int y = 0; y < 260; ++y) {
    for (int x = 0; x < 1000; ++x) {
      voltage += plot.pixel(x, y) == 0xffffc0c0;
      current += plot.pixel(x, y) == 0xffffff00;
      throttle += plot.pixel(x, y) == 0xff0000ff;
    }
  }
  EXPECT_EQ(voltage, 0);
  EXPECT_EQ(current, 0);
  EXPECT_GT(throttle, 0);
  EXPECT_EQ(chart->line(1).previousY, -1);
}

TEST_F(ChartTest, OvershootIsClearedOutsideThePlotRows) {
  struct Case {
    const char* name;
    std::vector<double> values;
    int inside;  // a plot row the last segment must still cross at columns 30..32
  };
  // 80 degrees is far above the top, -30 far below the bottom; 50.3 is row 9, one above the top.
  const Case cases[] = {{"far above", {20, 80}, 10},
                        {"far below", {20, -30}, 235},
                        {"just above, flat", {50.3, 50.3, 50.3, 50.3}, -1},
                        {"at the top limit", {50, 50, 50}, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Build();
    for (double v : c.values) Temperature({v});
    const QImage plot = chart->PlotImage();
    for (int y = 0; y < 10; ++y) ASSERT_TRUE(RedColumns(plot, y, 0, 999).empty()) << y;
    for (int y = 236; y < 260; ++y) ASSERT_TRUE(RedColumns(plot, y, 0, 999).empty()) << y;
    if (c.inside >= 0) {
      EXPECT_FALSE(RedColumns(plot, c.inside, 30, 32).empty());
    }
  }
  // A line at exactly the upper limit runs along the plot's top row and stays there.
  EXPECT_EQ(RedColumns(chart->PlotImage(), 10, 0, 999), Range(30, 34));
}

TEST_F(ChartTest, FarValuesAndZeroRangeStayInTheImage) {
  chart->SetLineRange(0, 0, 0);
  Temperature({1e300, -1e300, 7});
  // Factor 0: every value sits on the lower limit, the bottom row. (An upper limit of 0 has no
  // digits, so the plot starts at 25.)
  EXPECT_EQ(RedColumns(chart->PlotImage(), 235, 0, 999), Range(25, 31));
  chart->SetLineRange(0, 0, 50);
  Temperature({1e300, -1e300, std::numeric_limits<double>::infinity(), 20});
  EXPECT_EQ(chart->line(0).previousY, 145);
}

TEST_F(ChartTest, PaintOrsThePlotIntoTheGridImage) {
  Temperature({20, 20, 20});
  const QImage client = chart->ComposeClient();
  const QImage& grid = chart->GridImage();
  const QImage plot = chart->PlotImage();
  for (int y = 0; y < 260; ++y) {
    for (int x = 0; x < 420; ++x) {
      const bool inPlot = x >= 30 && x <= 358 && y >= 10 && y <= 235;
      const QRgb expected = inPlot ? (grid.pixel(x, y) | plot.pixel(x, y)) : grid.pixel(x, y);
      ASSERT_EQ(client.pixel(x, y), expected) << x << "," << y;
    }
  }
  // The newest segment crosses the horizontal grid row 145: red | cyan is white.
  EXPECT_EQ(client.pixel(30, 145), 0xffffffffu);
  EXPECT_EQ(client.pixel(31, 145), kRed);
  // The widget paints the same picture inside its 3-pixel edge.
  const QImage shown = chart->grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(shown.copy(3, 3, 420, 260), client);
}

// The widget paints its OR area straight from the ring on a black background and composes it
// otherwise; either way the window shows exactly the composed client.
TEST_F(ChartTest, PaintShowsTheComposedClientInEveryState) {
  struct State {
    const char* name;
    int samples;
    int scrollOffset;
    QColor background;
  };
  const State states[] = {
      {"ring turned", 700, 0, Qt::black},
      {"ring wrapped twice", 1100, 0, Qt::black},
      {"scrolled back", 700, 300, Qt::black},
      {"scrolled past the image", 700, 900, Qt::black},
      {"scrolled before it", 300, -40, Qt::black},
      {"dark blue background", 700, 50, QColor(0, 0, 96)},
  };
  for (const State& state : states) {
    SCOPED_TRACE(state.name);
    Build();
    chart->SetBackgroundColor(state.background);
    chart->InvalidateCtrl(true);
    // A staircase of three lines, crossing the grid rows and columns.
    for (int i = 0; i < state.samples; ++i) {
      const double set[4] = {5.0 + (i % 40), 1000.0 + 37.0 * (i % 500), 200.0 * (i % 17) - 1500.0,
                             kNone};
      chart->AppendPoints(set);
    }
    chart->SetScrollOffset(state.scrollOffset);
    const QImage shown = chart->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.copy(3, 3, 420, 260), chart->ComposeClient());
  }
}

// On screen the chart keeps its OR area composed from sample to sample, moving the shown pixels
// with the plot and composing only the new columns and the grid's seams: after every sample (some
// sharing a paint) the window's image, patched by the paints rectangle by rectangle, still shows
// exactly the composed client, whatever the shift, offset or background.
TEST_F(ChartTest, ShownPictureFollowsEverySample) {
  struct State {
    const char* name;
    int shift;
    int scrollOffset;
    QColor background;
  };
  const State states[] = {
      {"shift 2", 2, 0, Qt::black},          {"shift 1", 1, 0, Qt::black},
      {"shift 5", 5, 0, Qt::black},          {"no shift", 0, 0, Qt::black},
      {"scrolled back", 2, 300, Qt::black},  {"scrolled before", 3, -40, Qt::black},
      {"past the image", 2, 900, Qt::black}, {"dark blue background", 4, 50, QColor(0, 0, 96)},
  };
  for (const State& state : states) {
    SCOPED_TRACE(state.name);
    Build();
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    chart->SetShiftPixels(state.shift);
    chart->SetBackgroundColor(state.background);
    chart->SetScrollOffset(state.scrollOffset);
    for (int i = 0; i < 600; ++i) {
      const double set[4] = {5.0 + (i % 40), 1000.0 + 37.0 * (i % 500), 200.0 * (i % 17) - 1500.0,
                             i % 50 < 20 ? 15.0 : 5.0};
      chart->AppendPoints(set);
      if (i % 3 != 0) QCoreApplication::sendPostedEvents();
      // The first paint composes the whole area; every later sample moves it along.
      if (i % 7 == 0 || i == 599) {
        QCoreApplication::sendPostedEvents();
        const QImage shown = parent.screen()
                                 ->grabWindow(parent.winId())
                                 .toImage()
                                 .convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.copy(QRect(chart->pos() + QPoint(3, 3), QSize(420, 260))),
                  chart->ComposeClient())
            << "after sample " << i;
      }
    }
  }
}

TEST_F(ChartTest, ScrollOffsetShowsEarlierSamples) {
  for (int k : {2, 40, 100}) {
    SCOPED_TRACE(k);
    Build();
    // A staircase, so every sample's segment has its own row.
    for (int i = 0; i < 150; ++i) Temperature({5.0 + (i % 40)});
    const QImage before = chart->ComposeClient();
    // k / 2 samples later, offset k: the plot shows at each column what it showed before. The
    // plot's first column is the exception: the next segment starts in it.
    for (int i = 150; i < 150 + k / 2; ++i) Temperature({5.0 + (i % 40)});
    chart->SetScrollOffset(k);
    const QImage after = chart->ComposeClient();
    ASSERT_NE(after, chart->GridImage());
    for (int y = 10; y <= 235; ++y) {
      for (int x = 31; x <= 358; ++x) {
        ASSERT_EQ(after.pixel(x, y), before.pixel(x, y)) << x << "," << y;
      }
    }
  }
}

TEST_F(ChartTest, EraseClearsTheVisiblePlotButKeepsOlderColumns) {
  // 21 degrees is row 235 - trunc(94.5) = 141, clear of every grid dot.
  for (int i = 0; i < 300; ++i) Temperature({21});
  chart->InvalidateCtrl(true);
  const QImage plot = chart->PlotImage();
  EXPECT_TRUE(RedColumns(plot, 141, 0, 419).empty());
  // Sample 1 rose from row 235 at columns 628..630; samples 2-300 lie flat at row 141.
  EXPECT_EQ(RedColumns(plot, 141, 420, 999), Range(420, 628));
  const QImage grid = chart->GridImage();
  EXPECT_EQ(chart->ComposeClient(), grid);
  // Columns 420 and beyond come into the plot (which ends at 358) from a scroll offset of 62.
  chart->SetScrollOffset(61);
  EXPECT_TRUE(RedColumns(chart->ComposeClient(), 141, 29, 419).empty());
  chart->SetScrollOffset(100);
  EXPECT_EQ(RedColumns(chart->ComposeClient(), 141, 29, 419), Range(320, 358));
}

TEST_F(ChartTest, ScrollOffsetBeyondThePlotImageShowsOnlyTheGrid) {
  for (int i = 0; i < 600; ++i) Temperature({21});
  // Plot columns 930..999 at window 30..99, nothing beyond. (Column 30 also holds the frame's
  // inner line, so it is not pure red.)
  chart->SetScrollOffset(900);
  EXPECT_EQ(RedColumns(chart->ComposeClient(), 141, 29, 419), Range(31, 99));
  // Window 30..358 shows columns -10..318: none below 0, and the line starts at column 30.
  chart->SetScrollOffset(-40);
  EXPECT_EQ(RedColumns(chart->ComposeClient(), 141, 29, 419), Range(70, 358));
}

}  // namespace
}  // namespace monitor
