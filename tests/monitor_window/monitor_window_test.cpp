// The monitor window against hand-made battery records, with the prompts recorder answering its
// boxes and save-file dialogs.
#include "monitor/monitor_window.h"

#include "formats/monitor_log.h"
#include "gui/prompt_recorder.h"
#include "interp/battery_record.h"
#include "monitor/oscope_ctrl.h"
#include "monitor/set_range_dialog.h"
#include "os/folders.h"
#include "tests/support/battery_packs.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QFocusEvent>
#include <QImageReader>
#include <QKeyEvent>
#include <QMoveEvent>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace monitor {
namespace {

// Move events a window has handled, with the position of the last.
class MoveEvents : public QObject {
 public:
  // Installing itself as the window's event filter routes every event for the window through
  // eventFilter first. Qt drops the filter when this object is destroyed, so a stack instance
  // counts only the moves made during its lifetime.
  explicit MoveEvents(QWidget* window) { window->installEventFilter(this); }
  // Returning false lets the window go on to handle each event itself. Counting a move therefore
  // never hides it from the monitor's own move handler, which the docking checks rely on.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Move) {
      ++count;
      // QMoveEvent::pos is the widget's new position, so after a burst of moves, last holds where
      // the window ended up.
      last = static_cast<QMoveEvent*>(event)->pos();
    }
    return false;
  }
  int count = 0;
  QPoint last;
};

// Lets the event loop go round once, so a move still owed by the window system is handled.
bool EventLoopWentRound() {
  // A zero-delay single shot fires only once control is back in the event loop, so round turns
  // true after one full pass of the loop rather than at once.
  bool round = false;
  QTimer::singleShot(0, [&] { round = true; });
  // qWaitFor keeps processing events for up to 10 s until the flag is set. It returns false on
  // timeout, which the caller asserts against.
  const bool ok = QTest::qWaitFor([&] { return round; }, 10000);
  // One more pass delivers anything posted during that round, such as a move queued while the
  // timer fired.
  QCoreApplication::processEvents();
  return ok;
}

// These constants name the control ids used most often; the other ids are written as bare numbers
// where they are used.
constexpr int kStartStop = 1011;
constexpr int kReset = 1078;
constexpr int kLog = 1085;
constexpr int kSamplingTime = 1080;
constexpr int kRunTime = 1086;
constexpr int kBatterySelector = 1054;
constexpr int kThrottleBit = 1083;

// PresentPack always builds a present pack, so present is overwritten afterwards. That lets a
// battery be published as absent with empty readings.
void Publish(interp::BatteryRecord& record, int index, bool present,
             const testing_support::PackReadings& readings) {
  interp::BatteryInfo info = testing_support::PresentPack(index, readings);
  info.present = present;
  record.Publish(info);
}

// Member order matters here. The monitor is declared last, so it is destroyed first, while the
// battery records and throttle word it points at, and the prompt recorder that answers its
// dialogs, still exist.
class MonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    // Battery 1's readings come back in the log checks below: the first value prints as " 87%" and
    // the temperature 31.46 is written as 31.5oC.
    Publish(battery1, 1, true, {87, 12345, -1234, 31.46f, 4321, 5000, 12600, 2500, 42});
    Publish(battery2, 2, false, {});
    // SetThrottleStatus and SetBatteries hand the monitor raw pointers to fixture members, which
    // the fixture keeps alive for the monitor's whole life.
    monitor = std::make_unique<CMonitor>();
    monitor->SetThrottleStatus(&throttleWord);
    monitor->SetBatteries(&battery1, &battery2);
  }

  // click emits clicked synchronously, so the handler's effects are visible on the next line.
  void Click(int id) { monitor->Button(id)->click(); }

  // The user types a sampling time and leaves the box.
  void EnterSamplingTime(const QString& text) {
    // setText alone runs no validation; the monitor checks the box only when focus leaves it.
    monitor->Edit(kSamplingTime)->setText(text);
    // A synthetic FocusOut sent with sendEvent is handled at once, so the box is validated without
    // any real focus change.
    QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(monitor->Edit(kSamplingTime), &focusOut);
  }

  // Chooses `path` as the log file with the Path dialog.
  void ChooseLog(const QString& path) {
    // The recorder hands this path to the next save-file dialog instead of showing one; the click
    // then opens that dialog.
    prompts.AnswerNextSave(path);
    Click(1040);
  }

  // Pixels of the plot image's visible plot area that are not background.
  int DrawnPixels() const {
    // Counts non-black pixels. The mask drops the alpha byte and a colour of zero counts as
    // background, so an empty or reset chart gives 0.
    const QImage plot = monitor->scope()->PlotImage();
    const ScopeRect rect = monitor->scope()->plotRect();
    int drawn = 0;
    // Rows run from top to bottom inclusive, and columns from the plot's left edge up to the
    // client width, exclusive.
    for (int y = rect.top; y <= rect.bottom; ++y) {
      for (int x = rect.left; x < monitor->scope()->clientWidth(); ++x) {
        if ((plot.pixel(x, y) & 0xffffff) != 0) ++drawn;
      }
    }
    return drawn;
  }

  QByteArray ReadFile(const QString& path) const {
    QFile file(path);
    // A file that cannot be opened reads as empty, so Lines then yields no lines and the size
    // checks fail instead of crashing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  QTemporaryDir folder;
  gui::PromptRecorder prompts;
  gui::ScopedPrompts scopedPrompts{prompts};
  interp::BatteryRecord battery1{1};
  interp::BatteryRecord battery2{2};
  std::uint32_t throttleWord = 0;
  std::unique_ptr<CMonitor> monitor;
};

TEST_F(MonitorTest, CreatedHiddenWithItsDefaults) {
  // A fresh window shows 10 tenths in the sampling box, hence a 1.0 s period; the run time reads
  // 0.0, the docking mode is 1 and the log counter starts at 1.
  EXPECT_FALSE(monitor->isVisible());
  EXPECT_EQ(monitor->windowTitle(), " ");
  EXPECT_EQ(monitor->Edit(kSamplingTime)->text(), "10");
  EXPECT_EQ(monitor->Label(kRunTime)->text(), "0.0");
  EXPECT_FLOAT_EQ(monitor->samplePeriod(), 1.0f);
  EXPECT_EQ(monitor->dockMode, 1);
  EXPECT_EQ(monitor->logCounter(), 1);

  // Both default paths sit in the default save folder, named Packwatch with their own extension,
  // and the path box shows the log path.
  const QString home = QString::fromStdString(os::DefaultSaveFolder().string());
  EXPECT_EQ(monitor->logPath(), home + "/Packwatch.log");
  EXPECT_EQ(monitor->bitmapPath(), home + "/Packwatch.bmp");
  EXPECT_EQ(monitor->Edit(1009)->text(), monitor->logPath());

  EXPECT_TRUE(monitor->Check(1087)->isChecked());
  EXPECT_TRUE(monitor->Check(1088)->isChecked());
  EXPECT_TRUE(monitor->Check(1089)->isChecked());
  EXPECT_FALSE(monitor->Check(1082)->isChecked());
  EXPECT_FALSE(monitor->Check(kLog)->isChecked());

  // Both bit combos list the eight bit numbers 0 to 7 as text, so each item's index equals its
  // bit.
  for (int id : {1053, kThrottleBit}) {
    QComboBox* combo = monitor->Combo(id);
    ASSERT_EQ(combo->count(), 8) << id;
    for (int bit = 0; bit < 8; ++bit) EXPECT_EQ(combo->itemText(bit), QString::number(bit));
  }
  // The defaults are bit 5 here and bit 6 for the throttle word.
  EXPECT_EQ(monitor->Combo(1053)->currentIndex(), 5);
  EXPECT_EQ(monitor->Combo(kThrottleBit)->currentIndex(), 6);
  // Battery 2 is absent at creation, so only battery 1 is listed; the list grows only when the
  // dropdown opens.
  ASSERT_EQ(monitor->Combo(kBatterySelector)->count(), 1);
  EXPECT_EQ(monitor->Combo(kBatterySelector)->currentText(), "Battery 1");
  EXPECT_EQ(monitor->TrackBar(1020)->minimum(), 0);
  EXPECT_EQ(monitor->TrackBar(1020)->maximum(), 600);
  EXPECT_EQ(monitor->TrackBar(1020)->value(), 0);

  // The chart takes the placeholder's rectangle, with the monitor's scales and names.
  const COScopeCtrl& scope = *monitor->scope();
  EXPECT_TRUE(scope.created());
  EXPECT_EQ(scope.parentWidget(), monitor.get());
  // The chart is laid over the placeholder frame and takes the same geometry within the monitor.
  EXPECT_EQ(scope.geometry(), monitor->Frame(1081)->geometry());
  EXPECT_EQ(scope.lowerLimit(), 0.0);
  EXPECT_EQ(scope.upperLimit(), 50.0);
  const struct {
    double lower, upper;
    const char* name;
  } lines[] = {
      {0, 50, "Temperature"}, {0, 20000, "Voltage"}, {-2000, 3000, "Current"}, {0, 50, "Throttle"}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(scope.line(i).lower, lines[i].lower) << i;
    EXPECT_EQ(scope.line(i).upper, lines[i].upper) << i;
    EXPECT_EQ(scope.line(i).name, lines[i].name) << i;
  }
  EXPECT_TRUE(scope.xUnits().isEmpty());
  EXPECT_TRUE(scope.yUnits().isEmpty());

  // The range dialog exists from the start but stays hidden until it is asked for.
  ASSERT_NE(monitor->rangeDialog(), nullptr);
  EXPECT_FALSE(monitor->rangeDialog()->isVisible());
}

TEST_F(MonitorTest, StateTableCaptionsAndEnabledControls) {
  // pausedToo lists the controls usable whenever sampling is not running. idleOnly lists those
  // usable only before the first Start or after Reset.
  const std::vector<int> pausedToo = {1078, 1085, 1009, 1040, 1090};
  const std::vector<int> idleOnly = {1080, 1082, 1087, 1088, 1089, 1053, 1083, 1054, 1091};
  const auto expectState = [&](CMonitor::State state, const char* caption, bool pausedEnabled,
                               bool idleEnabled) {
    SCOPED_TRACE(caption);
    EXPECT_EQ(monitor->state(), state);
    EXPECT_EQ(monitor->Button(kStartStop)->text(), caption);
    EXPECT_TRUE(monitor->Button(kStartStop)->isEnabled());
    // Start/Stop and the scroll bar stay enabled in every state, so a run can always be stopped
    // and its history scrolled.
    EXPECT_TRUE(monitor->TrackBar(1020)->isEnabled());
    for (int id : pausedToo) EXPECT_EQ(monitor->Control(id)->isEnabled(), pausedEnabled) << id;
    for (int id : idleOnly) EXPECT_EQ(monitor->Control(id)->isEnabled(), idleEnabled) << id;
  };

  // One button cycles through the states: Start goes to Running, Stop goes to Paused with the
  // caption Continue, and Continue goes back to Running. Only Reset returns to Idle.
  expectState(CMonitor::State::kIdle, "Start", true, true);
  Click(kStartStop);
  expectState(CMonitor::State::kRunning, "Stop", false, false);
  EXPECT_TRUE(monitor->running());
  EXPECT_TRUE(monitor->timerActive());
  Click(kStartStop);
  expectState(CMonitor::State::kPaused, "Continue", true, false);
  EXPECT_FALSE(monitor->running());
  EXPECT_FALSE(monitor->timerActive());
  Click(kStartStop);
  expectState(CMonitor::State::kRunning, "Stop", false, false);
  // Reset is disabled while running, so the run is stopped first.
  Click(kStartStop);
  Click(kReset);
  expectState(CMonitor::State::kIdle, "Start", true, true);
}

// The box takes tenths of a second, from 1 to 600. Out-of-range, empty, non-numeric, negative or
// overflowing text warns once and falls back to 10, which is 1.0 s. A fraction is cut off: "5.5"
// stays shown but gives 5 tenths, 0.5 s and a 500 ms timer.
TEST_F(MonitorTest, SamplingTimeBox) {
  const struct {
    const char* text;
    bool warning;
    const char* shown;  // the box's text afterwards
    float period;
    int tenths;
    int intervalMs;
  } cases[] = {
      {"600", false, "600", 60.0f, 600, 60000},    {"601", true, "10", 1.0f, 10, 1000},
      {"0", true, "10", 1.0f, 10, 1000},           {"", true, "10", 1.0f, 10, 1000},
      {"abc", true, "10", 1.0f, 10, 1000},         {"-5", true, "10", 1.0f, 10, 1000},
      {"99999999999", true, "10", 1.0f, 10, 1000}, {"5.5", false, "5.5", 0.5f, 5, 500},
      {"163", false, "163", 16.3f, 163, 16299},    {"321", false, "321", 32.1f, 321, 32099},
      {"326", false, "326", 32.6f, 326, 32599},    {"1", false, "1", 0.1f, 1, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Start from another valid period, so the fallback is seen to restore 1.0 s.
    EnterSamplingTime("20");
    // Clears whatever the previous case and the "20" left behind, so only this entry's messages
    // are counted.
    prompts.Clear();
    EnterSamplingTime(QString::fromLatin1(c.text));
    const auto messages = prompts.messages();
    if (c.warning) {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0].text, "Please Enter 1 - 600 !!");
      EXPECT_EQ(messages[0].caption, "Warning");
      EXPECT_EQ(messages[0].icon, gui::BoxIcon::kWarning);
      EXPECT_EQ(messages[0].owner, monitor.get());
    } else {
      EXPECT_TRUE(messages.empty());
    }
    EXPECT_EQ(monitor->Edit(kSamplingTime)->text(), c.shown);
    EXPECT_EQ(monitor->samplePeriod(), c.period);
    EXPECT_EQ(monitor->scope()->samplingTenths(), c.tenths);
    // Start makes the timer interval readable. Stop and Reset then return to Idle, where the box
    // is enabled again for the next case.
    Click(kStartStop);
    EXPECT_EQ(monitor->timerInterval(), c.intervalMs);
    Click(kStartStop);
    Click(kReset);
  }
}

// Every valid entry is tried. The interval is tenths times 100 ms, so 250 gives 25000, except for
// 163, 321 and 326, which each come out 1 ms short; the chart's tenths always equal the entry.
TEST_F(MonitorTest, TimerIntervalIsExactlyTenthsTimesHundredButForThreeValues) {
  for (int tenths = 1; tenths <= 600; ++tenths) {
    EnterSamplingTime(QString::number(tenths));
    Click(kStartStop);
    const int expected = tenths == 163   ? 16299
                         : tenths == 321 ? 32099
                         : tenths == 326 ? 32599
                                         : tenths * 100;
    EXPECT_EQ(monitor->timerInterval(), expected) << tenths;
    EXPECT_EQ(monitor->scope()->samplingTenths(), tenths);
    Click(kStartStop);
    // Each round ends in Idle, the only state in which the sampling box is enabled.
    Click(kReset);
  }
}

TEST_F(MonitorTest, TickFeedsTheChartFromTheSelectedBatteryAndTheThrottleBit) {
  // One tick at the default 1.0 s period moves the run time to 1.0 and sets each sampled line from
  // the selected battery. The temperature float is widened to double, so it is compared with
  // 31.46f, not 31.46.
  monitor->OnTimer();
  EXPECT_EQ(monitor->Label(kRunTime)->text(), "1.0");
  const COScopeCtrl& scope = *monitor->scope();
  EXPECT_DOUBLE_EQ(scope.line(0).value, static_cast<double>(31.46f));
  EXPECT_EQ(scope.line(1).value, 12345.0);
  EXPECT_EQ(scope.line(2).value, -1234.0);
  // Throttle Status unticked: the channel is not sampled and draws nothing.
  EXPECT_TRUE(std::isnan(scope.line(3).value));

  monitor->Check(1082)->click();
  const ScopeRect plot = scope.plotRect();
  const double factor = scope.line(3).factor;
  const struct {
    std::uint32_t word;
    int bitIndex;
    double plotted;
  } cases[] = {
      {0x40, 6, 15.0}, {0xbf, 6, 5.0},  {0x02, 1, 15.0},
      {0x02, 0, 5.0},  {0xff, -1, 5.0},  // no bit chosen
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    throttleWord = c.word;
    monitor->Combo(kThrottleBit)->setCurrentIndex(c.bitIndex);
    monitor->OnTimer();
    EXPECT_EQ(scope.line(3).value, c.plotted);
    // The line's last drawn row counts up from the plot's bottom, truncated: with a factor of 2.0,
    // a value of 15.0 lands 30 rows above the bottom.
    EXPECT_EQ(scope.line(3).previousY,
              plot.bottom - static_cast<int>(std::trunc(c.plotted * factor)));
  }
  // One tick before the throttle cases and five during them make six ticks at 1.0 s each.
  EXPECT_EQ(monitor->Label(kRunTime)->text(), "6.0");

  // Unticking a channel stops sampling it.
  monitor->Check(1088)->click();
  // After this tick the voltage line becomes NaN while current is still read, so each box governs
  // only its own line.
  monitor->OnTimer();
  EXPECT_TRUE(std::isnan(scope.line(1).value));
  EXPECT_EQ(scope.line(2).value, -1234.0);
}

TEST_F(MonitorTest, SelectorGainsBattery2WhenItIsPresentAndTheChartFollowsIt) {
  QComboBox* selector = monitor->Combo(kBatterySelector);
  // Pressing the combo opens its popup, which is when the monitor refreshes the list; hidePopup
  // then closes it.
  QTest::mousePress(selector, Qt::LeftButton);
  selector->hidePopup();
  EXPECT_EQ(selector->count(), 1);

  Publish(battery2, 2, true, {50, 11111, 777, 25.0f, 2000, 4000, 12600, 1000, 7});
  QTest::mousePress(selector, Qt::LeftButton);
  selector->hidePopup();
  ASSERT_EQ(selector->count(), 2);
  EXPECT_EQ(selector->itemText(1), "Battery 2");
  // Adding an entry leaves the current choice on battery 1.
  EXPECT_EQ(selector->currentIndex(), 0);

  // Choosing battery 2 makes the next tick read every line from its record.
  selector->setCurrentIndex(1);
  monitor->OnTimer();
  EXPECT_EQ(monitor->scope()->line(0).value, 25.0);
  EXPECT_EQ(monitor->scope()->line(1).value, 11111.0);
  EXPECT_EQ(monitor->scope()->line(2).value, 777.0);

  // Entries are never removed, and never added twice.
  Publish(battery2, 2, false, {});
  // OnDropDownBattery is the refresh the dropdown triggers. With battery 2 absent, a count that
  // stays at 2 shows both halves of the rule above.
  monitor->OnDropDownBattery();
  EXPECT_EQ(selector->count(), 2);
}

TEST_F(MonitorTest, StopContinueKeepsTheChartAndRunTimeResetClearsThem) {
  // 5 tenths is a 0.5 s period, so each tick adds 0.5 to the run time.
  EnterSamplingTime("5");
  Click(kStartStop);
  // Ticks are driven by hand, and three of them give the chart something to draw before Stop.
  for (int i = 0; i < 3; ++i) monitor->OnTimer();
  Click(kStartStop);
  const int drawn = DrawnPixels();
  EXPECT_GT(drawn, 0);
  Click(kStartStop);  // Continue
  // Continue neither clears nor redraws the chart, so the pixel count is unchanged.
  EXPECT_EQ(DrawnPixels(), drawn);
  monitor->OnTimer();
  // The fourth tick, three before Stop and one after, brings the run time to 4 x 0.5 = 2.0.
  EXPECT_EQ(monitor->Label(kRunTime)->text(), "2.0");
  EXPECT_FLOAT_EQ(monitor->runTime(), 2.0f);
  Click(kStartStop);

  // Reset clears the chart and the run time and puts Start back on the button.
  Click(kReset);
  EXPECT_EQ(DrawnPixels(), 0);
  EXPECT_EQ(monitor->Label(kRunTime)->text(), "0.0");
  EXPECT_EQ(monitor->runTime(), 0.0f);
  EXPECT_EQ(monitor->Button(kStartStop)->text(), "Start");
  // The new period of a Reset-then-Start run counts from zero.
  monitor->OnTimer();
  // The period is still 0.5 s after Reset, so a single tick reads 0.5.
  EXPECT_EQ(monitor->Label(kRunTime)->text(), "0.5");
}

// The run time is painted from a cached frame with only its digits drawn anew; it must read and
// look as a plain label with the same settings would, over a long run of single-precision sums.
TEST_F(MonitorTest, RunTimeReadsAndLooksAsAPlainLabelWould) {
  // 1 tenth gives 0.1 s per tick, so 1300 ticks add 0.1 to a single-precision sum over and over.
  EnterSamplingTime("1");
  monitor->show();
  Click(kStartStop);
  QLabel* runTime = monitor->Label(kRunTime);
  // The reference label shares the run time's parent, font, alignment, frame and filled
  // background, and sits 4 px below it. Any pixel difference therefore comes from how the digits
  // are painted.
  QLabel plain(runTime->parentWidget());
  plain.setFont(runTime->font());
  plain.setAlignment(runTime->alignment());
  plain.setFrameStyle(runTime->frameStyle());
  plain.setAutoFillBackground(true);
  plain.setGeometry(runTime->geometry().translated(0, runTime->height() + 4));
  plain.show();
  const auto image = [](QLabel* label) { return label->grab().toImage(); };
  for (int i = 1; i <= 1300; ++i) {
    monitor->OnTimer();
    // The expected text formats the monitor's own float sum with one decimal rather than i / 10,
    // so accumulated rounding must show in the label too.
    const QString printed = QString::asprintf("%.1f", static_cast<double>(monitor->runTime()));
    ASSERT_EQ(runTime->text(), printed) << i;
    // Images are compared at ticks 1, 98, 195 and every 97th tick after that, and at tick 1000,
    // around where the reading gains a fourth digit.
    if (i % 97 != 1 && i != 1000) continue;
    plain.setText(printed);
    EXPECT_EQ(image(runTime), image(&plain)) << printed.toStdString();
  }
}

TEST_F(MonitorTest, ChannelBoxAndScrollBarRedrawTheChart) {
  // Three ticks leave something drawn that can be scrolled and then cleared.
  for (int i = 0; i < 3; ++i) monitor->OnTimer();
  ASSERT_GT(DrawnPixels(), 0);
  // The scroll bar's value becomes the chart's scroll offset.
  monitor->TrackBar(1020)->setValue(40);
  EXPECT_EQ(monitor->scope()->scrollOffset(), 40);
  monitor->TrackBar(1020)->setValue(0);
  EXPECT_GT(DrawnPixels(), 0);  // scrolling keeps the history

  monitor->Check(1087)->click();  // a channel box clears the chart
  EXPECT_EQ(DrawnPixels(), 0);
}

// A sample composes only the chart's new columns and seams and repaints only the plot area and
// the run time; the window's image must still equal a full paint of the window, whatever came
// before: many samples, several without a paint between them, scrolling back and forth, hiding and
// showing, a new Y range and the throttle line.
TEST_F(MonitorTest, WindowImageEqualsAFullPaintAfterEverySample) {
  monitor->show();
  // Waiting for exposure gives the window real on-screen pixels to grab.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(monitor.get()));
  int n = 0;
  // Each sample publishes cycling readings: voltage from 9000 to 14513 mV, current from -1500 to
  // 1700 mA and temperature from 20 to 59. It also sets throttle bit 6 for the first 20 of every
  // 50 samples, so all four lines keep changing.
  const auto sample = [&] {
    const int i = n++;
    Publish(battery1, 1, true,
            {87, static_cast<std::uint16_t>(9000 + 37 * (i % 150)),
             static_cast<std::int16_t>(200 * (i % 17) - 1500), 20.0f + static_cast<float>(i % 40),
             4321, 5000, 12600, 2500, 42});
    throttleWord = i % 50 < 20 ? 0x40u : 0u;
    monitor->OnTimer();
  };
  const auto expectShownEqualsFullPaint = [&](const char* step) {
    // Pending update requests are delivered and then painted, so the window on screen is current
    // before it is grabbed.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // grabWindow reads what the window system shows, which is the result of the partial repaints.
    // grab below renders the whole widget anew.
    const QImage shown = monitor->screen()
                             ->grabWindow(monitor->winId())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    // The full paint composes the chart afresh, from none of what it kept for the last one.
    monitor->scope()->InvalidateCtrl(false);
    const QImage full = monitor->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The sizes must match first, or the image comparison would mean nothing.
    ASSERT_EQ(shown.size(), full.size()) << step;
    EXPECT_TRUE(shown == full) << step << " after sample " << n;
  };
  monitor->Check(1082)->click();  // the throttle line too
  monitor->Combo(kThrottleBit)->setCurrentIndex(6);
  for (int i = 0; i < 400; ++i) {
    sample();
    if (i % 3 != 0) QCoreApplication::sendPostedEvents();  // else two samples share a paint
    // Every 41st sample, starting with the first, is compared in the middle of the run.
    if (i % 41 == 0) expectShownEqualsFullPaint("running");
  }
  expectShownEqualsFullPaint("many samples");
  // Offsets 60, 400 and 2 scroll back by different amounts. Each gets 30 fresh samples that arrive
  // while the view shows older history.
  for (const int back : {60, 400, 2}) {
    monitor->TrackBar(1020)->setValue(back);
    for (int i = 0; i < 30; ++i) {
      sample();
      QCoreApplication::sendPostedEvents();
    }
    expectShownEqualsFullPaint("scrolled back");
  }
  monitor->TrackBar(1020)->setValue(0);
  expectShownEqualsFullPaint("scrolled to the newest");
  // Samples taken while hidden are not painted; once shown, the whole window must still come out
  // as a full paint.
  monitor->hide();
  for (int i = 0; i < 20; ++i) sample();
  monitor->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(monitor.get()));
  expectShownEqualsFullPaint("hidden and shown");
  for (int i = 0; i < 20; ++i) {
    sample();
    QCoreApplication::sendPostedEvents();
  }
  expectShownEqualsFullPaint("after showing");
  // A temperature range of 10 to 90 changes how later samples of that line are scaled.
  monitor->scope()->SetLineRange(COScopeCtrl::kTemperature, 10, 90);
  for (int i = 0; i < 30; ++i) {
    sample();
    QCoreApplication::sendPostedEvents();
  }
  expectShownEqualsFullPaint("new Y range");
}

TEST_F(MonitorTest, SamplingRunsOnTheTimerAndGoesOnWhileHidden) {
  // 1 tenth gives a 100 ms timer, so the real timer reaches 0.3 s quickly.
  EnterSamplingTime("1");
  monitor->show();
  Click(kStartStop);
  monitor->close();  // closing only hides
  EXPECT_FALSE(monitor->isVisible());
  EXPECT_EQ(monitor->state(), CMonitor::State::kRunning);
  // Only the running timer can advance the run time here, which shows that sampling goes on while
  // hidden.
  EXPECT_TRUE(QTest::qWaitFor([&] { return monitor->runTime() >= 0.3f; }, 5000));

  monitor->show();
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // Escape is sent straight to the window; like close, it hides without stopping the timer.
  QCoreApplication::sendEvent(monitor.get(), &escape);
  EXPECT_FALSE(monitor->isVisible());
  EXPECT_TRUE(monitor->timerActive());
}

TEST_F(MonitorTest, DockingSnapsWithin50PixelsAndNotBeyond) {
  const QRect main(100, 200, 400, 300);  // right edge 500, bottom edge 500
  monitor->mainRect = main;
  monitor->show();
  // The frame width, border included, fixes where a left-docked monitor goes: its right edge ends
  // 11 px left of the main window's left edge.
  const int width = monitor->frameGeometry().width();
  // A left edge within 50 px of the main window's right edge docks right at (510, 200), 10 px off
  // and top-aligned, in mode 1. A right edge within 50 px of the left edge docks left in mode 2. A
  // window farther away, or with a top of 190 or less or 500 or more, stays put in mode 0.
  const struct {
    QPoint to;
    int mode;
    QPoint at;  // where the monitor ends up
  } cases[] = {
      {{550, 250}, 1, {510, 200}},  // left edge 50 right of the main window
      {{450, 191}, 1, {510, 200}},  // 50 left of it, top 9 above
      {{551, 250}, 0, {551, 250}},  // 51 away
      {{520, 190}, 0, {520, 190}},  // top 10 above the main window's top
      {{520, 499}, 1, {510, 200}},  // top just above the bottom edge
      {{520, 500}, 0, {520, 500}},  // top at the bottom edge
      {{100 - width - 50, 300}, 2, {100 - 11 - width, 200}},  // right edge 50 left
      {{100 - width + 50, 300}, 2, {100 - 11 - width, 200}},  // right edge 50 inside
      {{100 - width - 51, 300}, 0, {100 - width - 51, 300}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.to.x() << "," << c.to.y());
    monitor->move(QPoint(0, 0));  // far away first, so every case is a real move
    monitor->move(c.to);
    // Window-system moves may be handled later, so the position is polled for up to 2 s.
    EXPECT_TRUE(QTest::qWaitFor([&] { return monitor->pos() == c.at; }, 2000))
        << monitor->pos().x() << "," << monitor->pos().y();
    EXPECT_EQ(monitor->dockMode, c.mode);
  }

  // The main window moves: a docked monitor follows, a free one stays.
  monitor->move(550, 250);
  ASSERT_TRUE(QTest::qWaitFor([&] { return monitor->dockMode == 1; }, 2000));
  // Moving the main rectangle by (30, 40) puts a right-docked monitor at 530 + 10 = 540 and 200 +
  // 40 = 240.
  monitor->mainRect = main.translated(30, 40);
  monitor->DockToMain();
  EXPECT_TRUE(QTest::qWaitFor([&] { return monitor->pos() == QPoint(540, 240); }, 2000));
  EXPECT_EQ(monitor->dockMode, 1);
  monitor->dockMode = 2;
  // The counter is installed before the move, so it sees the move event the docking produces.
  const MoveEvents moves(monitor.get());
  monitor->DockToMain();
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return monitor->pos() == QPoint(130 - 11 - width, 240); }, 2000));
  // The monitor's own handler, seeing the placed window, keeps the mode.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return moves.count > 0 && moves.last == QPoint(130 - 11 - width, 240); }, 10000));
  // At that place the right edge is 11 px from the main window's left edge, within 50, so the
  // handler keeps mode 2.
  EXPECT_EQ(monitor->dockMode, 2);

  // (700, 600) is beyond every snap distance, so the monitor becomes free, in mode 0.
  monitor->move(700, 600);
  ASSERT_TRUE(QTest::qWaitFor([&] { return monitor->dockMode == 0; }, 2000));
  monitor->mainRect = main.translated(100, 100);
  // DockToMain leaves a free window where it is. A full event-loop round makes sure no queued move
  // is still pending when the position is checked.
  monitor->DockToMain();
  ASSERT_TRUE(EventLoopWentRound());
  EXPECT_EQ(monitor->pos(), QPoint(700, 600));
}

TEST_F(MonitorTest, PathAndSaveDialogs) {
  const QString before = monitor->logPath();
  // An empty answer stands for a cancelled dialog, which leaves the path unchanged.
  prompts.AnswerNextSave(std::nullopt);
  monitor->Button(1040)->click();
  EXPECT_EQ(monitor->logPath(), before);
  ChooseLog(folder.filePath("run.log"));
  EXPECT_EQ(monitor->logPath(), folder.filePath("run.log"));
  EXPECT_EQ(monitor->Edit(1009)->text(), folder.filePath("run.log"));
  // Both dialogs were offered the current path and the .log filter, and neither gave a default
  // extension.
  auto asked = prompts.prompts();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].kind, gui::PromptRecorder::Prompt::Kind::kSaveFile);
  EXPECT_EQ(asked[0].text, before);
  EXPECT_EQ(asked[0].caption, ".log(*.log)");
  EXPECT_TRUE(asked[0].defaultExtension.isEmpty());
  EXPECT_EQ(asked[1].text, before);  // the cancelled dialog changed nothing

  // Typing into the path box does not change the log path.
  monitor->Edit(1009)->setText("/elsewhere.log");
  // The log path changes only through the dialog; the box just shows it.
  EXPECT_EQ(monitor->logPath(), folder.filePath("run.log"));

  prompts.Clear();
  // One tick puts something on the chart before it is saved.
  monitor->OnTimer();
  const QString picture = folder.filePath("chart.bmp");
  prompts.AnswerNextSave(picture);
  monitor->Button(1090)->click();
  asked = prompts.prompts();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].caption, ".bmp(*.bmp)");
  EXPECT_EQ(monitor->bitmapPath(), picture);
  // QImageReader detects the format from the file's contents, so a .bmp name alone would not pass
  // this check.
  QImageReader reader(picture);
  EXPECT_EQ(reader.format(), "bmp");
  // The saved picture is the control's client area plus 20 rows.
  EXPECT_EQ(reader.size(),
            QSize(monitor->scope()->clientWidth(), monitor->scope()->clientHeight() + 20));
  const QByteArray bytes = ReadFile(picture);
  ASSERT_GE(bytes.size(), 30);
  // Byte 28 of a BMP file is the bit-count field of its info header; here it must be 24 bits per
  // pixel.
  EXPECT_EQ(static_cast<int>(bytes[28]), 24);  // bits per pixel

  // The extension chooses the writer regardless of case, so .PNG writes a PNG without any message.
  prompts.AnswerNextSave(folder.filePath("chart.PNG"));
  monitor->Button(1090)->click();
  EXPECT_EQ(QImageReader(folder.filePath("chart.PNG")).format(), "png");
  EXPECT_TRUE(prompts.messages().empty());
  // A name no image writer knows saves nothing and says so, naming the path.
  prompts.AnswerNextSave(folder.filePath("chart"));
  monitor->Button(1090)->click();
  // Nothing is created, and exactly one message appears.
  EXPECT_FALSE(QFile::exists(folder.filePath("chart")));
  ASSERT_EQ(prompts.messages().size(), 1u);
  EXPECT_TRUE(prompts.messages()[0].text.startsWith(
      QStringLiteral("Cannot write the file \"%1\".").arg(folder.filePath("chart"))));
  EXPECT_EQ(prompts.messages()[0].caption, "Packwatch");
}

TEST_F(MonitorTest, SetButtonShowsTheRangeDialog) {
  monitor->Button(1091)->click();
  EXPECT_TRUE(monitor->rangeDialog()->isVisible());
  // The button shows the dialog without blocking; hiding it again leaves it as the fixture found
  // it.
  monitor->rangeDialog()->hide();
}

// The log, end to end: every line checked byte for byte against the records of its tick.
class MonitorLogTest : public MonitorTest {
 protected:
  // Splits the file into lines (without CR LF), checking that every line ends in CR LF.
  std::vector<std::string> Lines(const QString& path) const {
    // Every "\r\n" ends a line. A bare "\n" inside a line fails the check, and so does text after
    // the last "\r\n", which also stops the split.
    const std::string text = ReadFile(path).toStdString();
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = text.find("\r\n", start);
      EXPECT_NE(end, std::string::npos) << "unterminated line at " << start;
      if (end == std::string::npos) break;
      EXPECT_EQ(text.substr(start, end - start).find('\n'), std::string::npos);
      lines.push_back(text.substr(start, end - start));
      start = end + 2;
    }
    return lines;
  }

  // Checks "[counter] H: M: S     " by shape and returns the rest of the line.
  static std::string Values(const std::string& line, int counter) {
    // The counter is right-aligned in 8 columns, so counter 3 matches "[       3] ". The hour's
    // first character is a space, 1 or 2, and each later tens digit is a space or 0 to 5; five
    // spaces then lead into the values.
    const QRegularExpression timePart(QStringLiteral("^\\[%1\\] [ 12]\\d:[ 0-5]\\d:[ 0-5]\\d     ")
                                          .arg(counter, 8, 10, QLatin1Char(' ')));
    const auto match = timePart.match(QString::fromStdString(line));
    EXPECT_TRUE(match.hasMatch()) << line;
    // The whole match's captured length is the length of the time prefix, so the rest of the line
    // is returned. No match returns an empty string, which fails the comparison as well.
    return match.hasMatch() ? line.substr(static_cast<std::size_t>(match.capturedLength()))
                            : std::string();
  }

  static std::vector<std::string> HeaderLines(bool twoBatteries) {
    std::vector<std::string> lines;
    // The header from formats::LogHeader is split on "\n", so any text after the last "\n" is
    // dropped; the checks compare the result with the file's first four lines.
    const std::string header = formats::LogHeader(twoBatteries);
    std::size_t start = 0;
    for (std::size_t end; (end = header.find('\n', start)) != std::string::npos; start = end + 1) {
      lines.push_back(header.substr(start, end - start));
    }
    return lines;
  }

  // Battery 1 of the fixture, and the values it changes to.
  static constexpr char kBattery1[] =
      " 87%        12345mV    -1234mA      31.5oC     12600mV    2500mA     4321mAh     5000mAh"
      "        42";
  static constexpr char kBattery1Later[] =
      " 86%         9876mV      500mA      30.0oC     12600mV       0mA     4000mAh     5000mAh"
      "        42";
  // Battery 2's values follow battery 1's on the same line, after a "||" separator.
  static constexpr char kBattery2[] =
      "    ||     50%        11111mV      777mA      25.0oC     12600mV    1000mA     2000mAh"
      "     4000mAh         7";
};

TEST_F(MonitorLogTest, RunStopContinueResetWritesOneHeaderAndNumberedLines) {
  // The expected file has a single one-battery header, then counters 1, 2 and 3 from Start, a tick
  // and Continue, and 1 again after Reset.
  const QString path = folder.filePath("monitor.log");
  ChooseLog(path);
  monitor->Check(kLog)->setChecked(true);
  // Sampling shows battery 2, the log still records battery 1.
  Publish(battery2, 2, true, {50, 11111, 777, 25.0f, 2000, 4000, 12600, 1000, 7});
  // OnDropDownBattery lists battery 2 while it is present. It then goes absent before Start, so
  // the first lines hold battery 1 only.
  monitor->OnDropDownBattery();
  monitor->Combo(kBatterySelector)->setCurrentIndex(1);
  Publish(battery2, 2, false, {});

  Click(kStartStop);
  // Start opens the log and Stop closes it.
  EXPECT_TRUE(monitor->logOpen());
  monitor->OnTimer();
  Publish(battery1, 1, true, {86, 9876, 500, 30.0f, 4000, 5000, 12600, 0, 42});
  monitor->OnTimer();
  Click(kStartStop);
  EXPECT_FALSE(monitor->logOpen());

  // Battery 2 arrives while paused: the file keeps its one-battery header, lines gain it.
  Publish(battery2, 2, true, {50, 11111, 777, 25.0f, 2000, 4000, 12600, 1000, 7});
  Click(kStartStop);  // Continue appends, numbering goes on
  monitor->OnTimer();
  Click(kStartStop);
  Click(kReset);
  Publish(battery2, 2, false, {});
  Click(kStartStop);  // after Reset: same file, numbering from 1
  monitor->OnTimer();
  Click(kStartStop);

  const std::vector<std::string> lines = Lines(path);
  const std::vector<std::string> header = HeaderLines(false);
  ASSERT_EQ(lines.size(), header.size() + 4);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4), header);
  EXPECT_EQ(Values(lines[4], 1), kBattery1);
  EXPECT_EQ(Values(lines[5], 2), kBattery1Later);
  // The third line, numbered 3 after Continue, carries battery 2 as well, while the header stays
  // the one-battery header.
  EXPECT_EQ(Values(lines[6], 3), std::string(kBattery1Later) + kBattery2);
  EXPECT_EQ(Values(lines[7], 1), kBattery1Later);
  EXPECT_TRUE(prompts.messages().empty());
}

TEST_F(MonitorLogTest, NewFileChosenWhilePausedGetsItsHeaderAndCounterOne) {
  ChooseLog(folder.filePath("first.log"));
  monitor->Check(kLog)->setChecked(true);
  Click(kStartStop);
  monitor->OnTimer();
  monitor->OnTimer();
  Click(kStartStop);
  // After two ticks the counter stands at 3, the number of the next line.
  EXPECT_EQ(monitor->logCounter(), 3);

  Publish(battery2, 2, true, {50, 11111, 777, 25.0f, 2000, 4000, 12600, 1000, 7});
  const QString second = folder.filePath("second.log");
  // Choosing a new file while paused makes Continue start it with counter 1 and a two-battery
  // header, since battery 2 is present.
  ChooseLog(second);
  Click(kStartStop);
  EXPECT_EQ(monitor->logCounter(), 1);
  monitor->OnTimer();
  // The window goes away mid-run: the file is closed with every line in it.
  monitor.reset();

  const std::vector<std::string> lines = Lines(second);
  const std::vector<std::string> header = HeaderLines(true);
  ASSERT_EQ(lines.size(), header.size() + 1);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4), header);
  EXPECT_EQ(Values(lines[4], 1), std::string(kBattery1) + kBattery2);
  // The first file keeps its four header lines and its two value lines.
  EXPECT_EQ(Lines(folder.filePath("first.log")).size(), 6u);
}

TEST_F(MonitorLogTest, UnwritablePathReportsUnticksLogAndSamplingGoesOn) {
  // The folder does not exist, so opening the log fails at Start.
  const QString path = folder.filePath("missing-folder/monitor.log");
  ChooseLog(path);
  monitor->Check(kLog)->setChecked(true);
  Click(kStartStop);

  const auto messages = prompts.messages();
  ASSERT_EQ(messages.size(), 1u);
  // The message names the path and carries the system's reason.
  EXPECT_TRUE(messages[0].text.contains(path)) << messages[0].text.toStdString();
  EXPECT_TRUE(messages[0].text.contains("No such file or directory"))
      << messages[0].text.toStdString();
  EXPECT_EQ(messages[0].caption, "Packwatch");
  EXPECT_EQ(messages[0].owner, monitor.get());
  // Log is unticked and no file is open, yet the run stays Running with its timer active.
  EXPECT_FALSE(monitor->Check(kLog)->isChecked());
  EXPECT_FALSE(monitor->logOpen());
  EXPECT_EQ(monitor->state(), CMonitor::State::kRunning);
  EXPECT_TRUE(monitor->timerActive());
  monitor->OnTimer();
  EXPECT_EQ(monitor->scope()->line(1).value, 12345.0);
  // Neither the next tick nor Stop reports again.
  EXPECT_EQ(prompts.messages().size(), 1u);
  Click(kStartStop);
  EXPECT_EQ(prompts.messages().size(), 1u);
  EXPECT_FALSE(QFile::exists(path));
}

TEST_F(MonitorLogTest, FailedWriteReportsOnceAndLoggingStopsForTheRun) {
  // /dev/full can be opened, but every write to it fails with "No space left on device"; where it
  // is missing, the test is skipped.
  if (!QFile::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  ChooseLog("/dev/full");  // opens, but every write fails: no space left
  monitor->Check(kLog)->setChecked(true);
  Click(kStartStop);
  // Opening succeeds, so Start shows no message.
  ASSERT_TRUE(prompts.messages().empty());
  monitor->OnTimer();
  monitor->OnTimer();

  const auto messages = prompts.messages();
  // Two failing ticks give a single message; the failure unticks Log and closes the file, and the
  // second tick reports nothing more.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(messages[0].text.contains("/dev/full"));
  EXPECT_TRUE(messages[0].text.contains("No space left on device"))
      << messages[0].text.toStdString();
  EXPECT_FALSE(monitor->Check(kLog)->isChecked());
  EXPECT_FALSE(monitor->logOpen());
  // A run time of 2.0 shows that both ticks were still sampled.
  EXPECT_EQ(monitor->Label(kRunTime)->text(), "2.0");
  EXPECT_TRUE(monitor->timerActive());
}

}  // namespace
}  // namespace monitor
