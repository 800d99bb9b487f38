// The main window on a private virtual notebook: start-up and its failures as the user sees
// them, the status bar, the EC RAM box and its key filter, the battery-count toggle and the
// layout, the hot key texts, and a clean shutdown.

// The virtual notebook's headers come before any Qt header: Qt defines "slots" as a keyword.
#include "tests/e2e/e2e_fixture.h"
#include "vnb/com/hotkey_device.h"
#include "vnb/machine/ec_map.h"
#include "vnb/machine/profiles.h"

#include "app/battery_panel.h"
#include "app/packwatch_dlg.h"
#include "gui/prompt_recorder.h"
#include "gui/screen.h"
#include "hw/library_binding.h"
#include "monitor/monitor_window.h"
#include "monitor/oscope_ctrl.h"
#include "os/folders.h"
#include "os/named_object.h"
#include "os/object_service.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QTest>

#include <gtest/gtest.h>
#include <cmath>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

namespace {

// Builds on E2eTest, which supplies machine() and UseProfile. This fixture adds the hot-key device
// provider, a 1680x1050 screen and a prompt recorder. Each test creates its own window.
class MainWindowTest : public e2e::E2eTest {
 protected:
  void SetUp() override {
    e2e::E2eTest::SetUp();
    // The hot-key device's object, as the program registers it.
    os::SetObjectProvider(vnb::HotKeyDeviceProvider());
    // Held in a unique_ptr so the Layout test can swap in another screen size before it calls
    // Start.
    screen_ = std::make_unique<gui::ScopedScreenSize>(QSize(1680, 1050));
  }
  void TearDown() override {
    // The window goes first, then the screen override, then the base fixture. The window therefore
    // shuts down while the machine and the screen size it started with still exist.
    window_.reset();
    screen_.reset();
    e2e::E2eTest::TearDown();
  }

  // Starts the program's main window on `profile`; false when its start-up failed.
  bool Start(const char* profile, session::SessionOptions options = {}) {
    // The profile has to be selected before the window is constructed, because start-up reads the
    // machine.
    UseProfile(profile);
    window_ = std::make_unique<app::CPackwatchDlg>(options);
    // Only a window that started is shown. The test then waits until it is the active window so
    // that later key clicks reach its edits.
    const bool started = window_->OnInitDialog();
    if (started) {
      window_->show();
      window_->activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    }
    return started;
  }

  std::uint8_t MachineByte(std::uint16_t address) {
    // Reads through a session opened with kObserve. SetMachineByte opens one with the default
    // request instead.
    vnb::Session session(machine(), vnb::HostRequest::kObserve);
    return vnb::EcRamRead(session.state(), address);
  }
  void SetMachineByte(std::uint16_t address, std::uint8_t value) {
    vnb::Session session(machine());
    vnb::EcRamWrite(session.state(), address, value);
  }
  void SetFault(const char* fault, bool on) {
    std::string error;
    // An ASSERT inside a void helper returns only from this helper, not from the whole test. The
    // fault names are strings that the machine itself understands.
    ASSERT_TRUE(machine().SetFault(fault, on, &error)) << error;
  }
  std::vector<gui::PromptRecorder::Prompt> Messages() { return prompts_.messages(); }
  // Library copies this run wrote and left under the temporary-files directory.
  static int WrittenFilesLeft() {
    // Counts regular files at any depth under the temporary-files directory. Zero means the
    // shutdown removed every library copy it wrote.
    int files = 0;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(os::TemporaryFilesDirectory())) {
      if (entry.is_regular_file()) ++files;
    }
    return files;
  }

  gui::PromptRecorder prompts_;
  // Declared after prompts_, so it is built on an existing recorder and is destroyed before it.
  // While it lives, every box the program raises is recorded in prompts_.
  gui::ScopedPrompts scope_{prompts_};
  std::unique_ptr<gui::ScopedScreenSize> screen_;
  std::unique_ptr<app::CPackwatchDlg> window_;
};

TEST_F(MainWindowTest, StartsWithTheEcsTitleLabelsAndALiveStatusBar) {
  ASSERT_TRUE(Start("window-wmi"));
  const vnb::Profile& profile = vnb::ProfileAt(*vnb::FindProfile("window-wmi"));
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("Packwatch 3.2.13"));
  EXPECT_EQ(window_->Label(1001)->text(), QString::fromLatin1(profile.version));
  // The chip id is expected as four uppercase hex digits with leading zeros, drawn in pure red.
  EXPECT_EQ(window_->Label(1000)->text(), QString::asprintf("%04X", profile.chipId));
  EXPECT_EQ(window_->Label(1000)->palette().color(QPalette::WindowText), QColor(255, 0, 0));
  EXPECT_EQ(window_->labelFont().pointSize(), 11);
  EXPECT_TRUE(Messages().empty());

  gui::StatusBar* bar = window_->statusBar();
  ASSERT_NE(bar, nullptr);
  // The window-wmi profile gives four panes: two for each battery.
  ASSERT_EQ(bar->PaneCount(), 4);
  EXPECT_EQ(bar->PaneText(0), QStringLiteral("Battery1 status"));
  // The first ticks refresh the records; the verdict of battery 1 then stands in pane 1.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        // Passes only once pane 1 holds a real verdict, not its empty or "not attached" starting
        // text.
        return !bar->PaneText(1).isEmpty() &&
               bar->PaneText(1) != QStringLiteral("Battery is not attached");
      },
      10000));
  EXPECT_TRUE(bar->PaneText(2).isEmpty()) << "one-battery view";
  EXPECT_FALSE(window_->Control(1014)->isVisible());
  EXPECT_FALSE(window_->Control(1018)->isVisible());
}

TEST_F(MainWindowTest, StatusBarLayoutFollowsWhetherCycleCountsAreReadable) {
  // On window-noacpi the status bar has a single pane. Its text stays fixed through ticks and
  // through a battery-count toggle.
  ASSERT_TRUE(Start("window-noacpi"));
  gui::StatusBar* bar = window_->statusBar();
  ASSERT_EQ(bar->PaneCount(), 1);
  EXPECT_EQ(bar->PaneText(0), QStringLiteral("Read cycle count is unsupported"));
  // Two ticks, each of which updates the status bar.
  const long ticks = window_->tickCount();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window_->tickCount() >= ticks + 2; }, 10000));
  EXPECT_EQ(bar->PaneText(0), QStringLiteral("Read cycle count is unsupported")) << "never changes";
  window_->OnToggleBatteryCount();
  window_->UpdateStatusBar();
  EXPECT_EQ(bar->PaneCount(), 1);
}

TEST_F(MainWindowTest, StatusBarShowsBattery2InTwoBatteryView) {
  ASSERT_TRUE(Start("window-wmi"));
  gui::StatusBar* bar = window_->statusBar();
  // Panes 0 and 1 together form the first battery's half of the bar, and it must have a width.
  const int half = window_->statusBar()->PaneWidth(0) + window_->statusBar()->PaneWidth(1);
  EXPECT_GT(half, 0);
  window_->OnToggleBatteryCount();
  window_->UpdateStatusBar();
  EXPECT_EQ(bar->PaneText(2), QStringLiteral("Battery2 status"));
  // In two-battery view, pane 3 shows the same health text as panel 1. Toggling back empties both
  // panes 2 and 3.
  EXPECT_EQ(bar->PaneText(3), window_->panel(1)->HealthText());
  window_->OnToggleBatteryCount();
  window_->UpdateStatusBar();
  EXPECT_TRUE(bar->PaneText(2).isEmpty());
  EXPECT_TRUE(bar->PaneText(3).isEmpty());
}

// One start-up failure: the fault to set, whether another instance holds the single-instance name,
// and whether the libraries can be found.
struct FailureCase {
  const char* name;
  const char* fault;         // machine fault, or null
  bool secondInstance;       // another program holds the single-instance name
  bool noLibraries;          // neither a "res" folder nor the carried copies
  const char* expectedText;  // the one box shown, or null for none
};

// gtest calls this to print a parameter, so failure output shows the case name instead of raw
// bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class StartUpFailure : public MainWindowTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(StartUpFailure, NeverShowsTheWindowAndShowsItsBoxOrNone) {
  const FailureCase& c = GetParam();
  // The test holds the single-instance mutex itself, so the window's start-up finds it already
  // taken. `other` keeps it held until the test body ends.
  std::unique_ptr<os::NamedMutex> other;
  if (c.secondInstance) {
    other = std::make_unique<os::NamedMutex>("InitRegStatusInstance");
    ASSERT_TRUE(other->TryLock());
  }
  UseProfile("window-wmi");
  if (c.fault != nullptr) SetFault(c.fault, true);
  // With no resource finder, the libraries cannot be found and start-up fails without showing a
  // box.
  if (c.noLibraries) hw::SetResourceFinder(nullptr);
  window_ = std::make_unique<app::CPackwatchDlg>();
  // Every failure case must return false, set startupFailed and leave the window hidden.
  EXPECT_FALSE(window_->OnInitDialog());
  EXPECT_TRUE(window_->startupFailed());
  EXPECT_FALSE(window_->isVisible());
  const auto messages = Messages();
  if (c.expectedText == nullptr) {
    EXPECT_TRUE(messages.empty());
  } else {
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text.toStdString(), c.expectedText);
    EXPECT_EQ(messages[0].owner, window_.get());
  }
  // The same shutdown as a normal close: nothing written stays behind.
  EXPECT_EQ(WrittenFilesLeft(), 0);
}

// Three cases. The lambda turns each case's name field into its test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartUpFailure,
    ::testing::Values(FailureCase{"SecondInstance", nullptr, true, false, "Program is Running"},
                      FailureCase{"DriverFails", "driver-fail", false, false, nullptr},
                      FailureCase{"NoBridgeLibrary", nullptr, false, true, nullptr}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(MainWindowTest, BadVersionNamesTheTextInItsBox) {
  UseProfile("window-wmi");
  SetFault("bad-version", true);
  window_ = std::make_unique<app::CPackwatchDlg>();
  ASSERT_FALSE(window_->OnInitDialog());
  const auto messages = Messages();
  ASSERT_EQ(messages.size(), 1u);
  // Only the fixed prefix, up to the opening bracket of the error code, is compared.
  EXPECT_TRUE(messages[0].text.startsWith(
      QStringLiteral("This is not Norvane OEM model.\nError code = [")));
  EXPECT_EQ(messages[0].caption, QStringLiteral("Packwatch"));
}

// Unlike the start-up failures, this fault lets start-up succeed. It shows one "SMBus error" box
// that has no owner.
TEST_F(MainWindowTest, ComInitFailureShowsSmbusErrorOnceAndStarts) {
  UseProfile("window-com");
  SetFault("com-init-fail", true);
  window_ = std::make_unique<app::CPackwatchDlg>();
  ASSERT_TRUE(window_->OnInitDialog());
  const auto messages = Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, QStringLiteral("CoInitialize fail"));
  EXPECT_EQ(messages[0].caption, QStringLiteral("SMBus error"));
  EXPECT_EQ(messages[0].owner, nullptr);
}

// addressAfter and valueAfter are the two edits' texts after the read or write.
struct EcBoxCase {
  const char* name;
  bool write;
  const char* address;
  const char* value;
  const char* message;  // the box, or null
  const char* addressAfter;
  const char* valueAfter;
};

void PrintTo(const EcBoxCase& c, std::ostream* os) { *os << c.name; }

class EcRamBox : public MainWindowTest, public ::testing::WithParamInterface<EcBoxCase> {};

TEST_P(EcRamBox, ParsesTheEditsAndAnswersAsTheBoxDoes) {
  const EcBoxCase& c = GetParam();
  ASSERT_TRUE(Start("window-wmi"));
  // Seeds a distinct byte at each address the read cases reach: 0x1F, 0x10, 0x00 and the top
  // address 0xFFFF.
  SetMachineByte(0x001F, 0x3C);
  SetMachineByte(0x0010, 0x42);
  SetMachineByte(0x0000, 0x17);
  SetMachineByte(0xFFFF, 0x99);
  window_->Edit(1008)->setText(QString::fromLatin1(c.address));
  window_->Edit(1009)->setText(QString::fromLatin1(c.value));
  if (c.write) {
    window_->WriteEcByte();
  } else {
    window_->ReadEcByte();
  }
  const auto messages = Messages();
  if (c.message == nullptr) {
    EXPECT_TRUE(messages.empty());
  } else {
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text.toStdString(), c.message);
  }
  EXPECT_EQ(window_->Edit(1008)->text().toStdString(), c.addressAfter);
  EXPECT_EQ(window_->Edit(1009)->text().toStdString(), c.valueAfter);
}

// Worked cases. "1f" is read as hex and the address edit is rewritten as 0x001F. "0x" alone counts
// as address 0 and reads 0x17. In "1G" the G counts as a zero digit, giving 0x10 and 0x42.
// Addresses over 0xFFFF raise a box and reset both edits to "0x0", even a 13-digit one. A failed
// write keeps the edit that was not at fault. A successful write shows "0x7" and leaves "0x5A" as
// typed.
INSTANTIATE_TEST_SUITE_P(
    Cases, EcRamBox,
    ::testing::Values(
        EcBoxCase{"PrefixedAddress", false, "0x1F", "", nullptr, "0x001F", "0x3C"},
        EcBoxCase{"BareAddress", false, "1f", "", nullptr, "0x001F", "0x3C"},
        EcBoxCase{"PrefixAlone", false, "0x", "", nullptr, "0x0000", "0x17"},
        EcBoxCase{"NotAHexDigitCountsZero", false, "1G", "", nullptr, "0x0010", "0x42"},
        EcBoxCase{"LargestAddress", false, "FFFF", "", nullptr, "0xFFFF", "0x99"},
        EcBoxCase{"AddressTooLarge", false, "FFFFF", "12", "Address Over 0xFFFF !!", "0x0", "0x0"},
        EcBoxCase{"OverLongAddressStaysTooLarge", false, "100000000001F", "",
                  "Address Over 0xFFFF !!", "0x0", "0x0"},
        EcBoxCase{"WriteAddressTooLarge", true, "FFFFF", "7", "Address Over 0xFFFF !!", "0x0", "7"},
        EcBoxCase{"WriteValueTooLarge", true, "5A", "100", "Value Over 0xFF !!", "5A", "0x0"},
        EcBoxCase{"WriteShowsNoLeadingZeros", true, "0x5A", "7", nullptr, "0x5A", "0x7"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(MainWindowTest, EcRamBoxReadsAndWritesTheMachine) {
  ASSERT_TRUE(Start("window-wmi"));
  // The write must reach the machine's EC RAM. The read that follows takes the bare-hex address
  // "501" and shows a byte the machine set itself.
  window_->Edit(1008)->setText(QStringLiteral("0x0500"));
  window_->Edit(1009)->setText(QStringLiteral("0xA5"));
  window_->WriteEcByte();
  EXPECT_EQ(MachineByte(0x0500), 0xA5);
  SetMachineByte(0x0501, 0x5C);
  window_->Edit(1008)->setText(QStringLiteral("501"));
  window_->ReadEcByte();
  EXPECT_EQ(window_->Edit(1009)->text(), QStringLiteral("0x5C"));
}

TEST_F(MainWindowTest, KeyFilterReadsWritesAlternatesAndNeverCloses) {
  ASSERT_TRUE(Start("window-wmi"));
  SetMachineByte(0x0502, 0x66);
  QLineEdit* address = window_->Edit(1008);
  QLineEdit* value = window_->Edit(1009);
  address->setFocus();
  // Return in the address edit performs a read and rewrites the address with four digits.
  QTest::keyClicks(address, "502");
  QTest::keyClick(address, Qt::Key_Return);
  EXPECT_EQ(value->text(), QStringLiteral("0x66"));
  EXPECT_EQ(address->text(), QStringLiteral("0x0502"));

  // Tab moves focus between the two edits in both directions rather than through the rest of the
  // dialog.
  QTest::keyClick(address, Qt::Key_Tab);
  EXPECT_EQ(window_->focusWidget(), value);
  value->clear();
  // Both g and z are dropped as they are typed, while 7 and X are kept, giving "7X".
  QTest::keyClicks(value, "g7zX");  // letters beyond A-F other than X are consumed
  EXPECT_EQ(value->text(), QStringLiteral("7X"));
  value->setText(QStringLiteral("0x3"));
  // Enter in the value edit writes: "0x3" stores 0x03 at the address still in the address edit.
  QTest::keyClick(value, Qt::Key_Enter);
  EXPECT_EQ(MachineByte(0x0502), 0x03);
  QTest::keyClick(value, Qt::Key_Tab);
  EXPECT_EQ(window_->focusWidget(), address);

  // Neither Escape nor Return closes the window, whether the key goes to an edit or to the window
  // itself.
  QTest::keyClick(address, Qt::Key_Escape);
  QTest::keyClick(window_.get(), Qt::Key_Escape);
  QTest::keyClick(window_.get(), Qt::Key_Return);
  EXPECT_TRUE(window_->isVisible()) << "Enter and Escape never close the main window";
}

TEST_F(MainWindowTest, ToggleShowsTheSecondPanelAndGrowsTheWindowAndBack) {
  ASSERT_TRUE(Start("window-wmi"));
  // The panel's AC picture takes its final size at the first refresh; measure after it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return window_->session().Snapshot(0).present; }, 10000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return window_->panel(0)->acBitmap() != 0; }, 10000));
  // LayoutWindow recomputes the layout, and layoutWindowSize returns its result.
  window_->LayoutWindow();
  const QSize oneBattery = window_->layoutWindowSize();
  const QSize client = window_->size();
  window_->OnToggleBatteryCount();
  EXPECT_TRUE(window_->twoBatteryView());
  EXPECT_TRUE(window_->Control(1007)->isVisible());
  EXPECT_TRUE(window_->Control(1018)->isVisible());
  // The two-battery view keeps the width and adds exactly the height of control 1018. Toggling
  // back restores both the layout size and the window size exactly.
  EXPECT_EQ(window_->layoutWindowSize().width(), oneBattery.width());
  EXPECT_EQ(window_->layoutWindowSize().height(),
            oneBattery.height() + window_->Control(1018)->height());
  EXPECT_GT(window_->height(), client.height());
  window_->OnToggleBatteryCount();
  EXPECT_FALSE(window_->Control(1007)->isVisible());
  EXPECT_FALSE(window_->Control(1018)->isVisible());
  EXPECT_EQ(window_->layoutWindowSize(), oneBattery);
  EXPECT_EQ(window_->size(), client);
}

struct LayoutCase {
  const char* name;
  QSize screen;
  int small;        // the information picture
  int large;        // the function pictures
  int labelPoints;  // the EC labels' font
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class Layout : public MainWindowTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(Layout, ScalesPicturesFramesAndFontsByTheScreen) {
  const LayoutCase& c = GetParam();
  // The old override is reset before the new one is built, so two screen overrides never exist at
  // once.
  screen_.reset();
  screen_ = std::make_unique<gui::ScopedScreenSize>(c.screen);
  ASSERT_TRUE(Start("window-wmi"));
  // 1764000 is 1680 × 1050, so the reference screen gives s = 1. For 3840x2160, s = sqrt(8294400 /
  // 1764000) ≈ 2.1685, and 25·s ≈ 54.2 and 45·s ≈ 97.6 match the expected 54 and 97.
  const float s = std::sqrt(static_cast<float>(c.screen.width() * c.screen.height()) / 1764000.0f);
  EXPECT_EQ(window_->Control(1002)->size(), QSize(c.small, c.small));
  for (int id : {1016, 1013, 1015})
    EXPECT_EQ(window_->Control(id)->size(), QSize(c.large, c.large)) << id;
  EXPECT_EQ(window_->labelFont().pointSize(), c.labelPoints);
  const QRect revision = window_->Control(1001)->geometry();
  // The picture sits s·15 to the right of label 1001's right edge, on the same top, with the float
  // sum truncated to an int.
  EXPECT_EQ(
      window_->Control(1002)->pos(),
      QPoint(static_cast<int>(static_cast<float>(revision.x() + revision.width()) + s * 15.0f),
             revision.y()));
  const QRect write = window_->Control(1011)->geometry();
  // The scaled 15-pixel gap, truncated: 15 on the reference screen, int(32.53) = 32 on 4K.
  const int g15 = static_cast<int>(s * 15.0f);
  // Frame 1017 starts at x = int(s·7), which is 7 or 15, one gap below control 1011's bottom.
  EXPECT_EQ(window_->Control(1017)->pos(),
            QPoint(static_cast<int>(s * 7.0f), write.y() + write.height() + g15));
  EXPECT_EQ(window_->Control(1018)->y(),
            window_->Control(1017)->y() + window_->Control(1017)->height());
  EXPECT_EQ(window_->Control(1006)->y(), g15 / 2);
  // QRect::bottomLeft() lies on the last row, at y + height − 1, so the added 1 starts control
  // 1007 on the next row before the g15/3 gap.
  EXPECT_EQ(window_->Control(1007)->geometry().topLeft(),
            window_->Control(1006)->geometry().bottomLeft() + QPoint(0, 1 + g15 / 3));
  EXPECT_EQ(window_->Control(1007)->size(), window_->Control(1006)->size());
  QWidget* frame = window_->Control(1017);
  // The layout's height is the frame's bottom plus s·70, truncated. On the reference screen that
  // is the bottom plus 70.
  EXPECT_EQ(window_->layoutWindowSize().height(),
            static_cast<int>(s * 70.0f + static_cast<float>(frame->y() + frame->height())));
}

INSTANTIATE_TEST_SUITE_P(Screens, Layout,
                         ::testing::Values(LayoutCase{"Reference", QSize(1680, 1050), 25, 45, 11},
                                           LayoutCase{"FourK", QSize(3840, 2160), 54, 97, 10}),
                         [](const auto& param) { return std::string(param.param.name); });

struct HotKeyCase {
  const char* profile;
  const char* expected;
};

void PrintTo(const HotKeyCase& c, std::ostream* os) { *os << c.profile; }

class HotKeyText : public MainWindowTest, public ::testing::WithParamInterface<HotKeyCase> {};

TEST_P(HotKeyText, NamesTheDriverMode) {
  ASSERT_TRUE(Start(GetParam().profile));
  // Only id 127 produces a box. On window-wmi its text is the session's ecDriverMode in uppercase
  // hex without padding; on window-com it is "IoPort".
  window_->OnHotKey(126);
  EXPECT_TRUE(Messages().empty()) << "other hot key ids are ignored";
  window_->OnHotKey(127);
  const auto messages = Messages();
  ASSERT_EQ(messages.size(), 1u);
  const QString expected =
      GetParam().expected != nullptr
          ? QString::fromLatin1(GetParam().expected)
          : QString::asprintf("WMI Buffer address %X", window_->session().ecDriverMode());
  EXPECT_EQ(messages[0].text, expected);
}

INSTANTIATE_TEST_SUITE_P(Profiles, HotKeyText,
                         ::testing::Values(HotKeyCase{"window-wmi", nullptr},
                                           HotKeyCase{"window-com", "IoPort"}),
                         [](const auto& param) {
                           // gtest names allow only letters, digits and underscores, so
                           // "window-wmi" becomes "window_wmi".
                           std::string name = param.param.profile;
                           for (char& ch : name)
                             if (ch == '-') ch = '_';
                           return name;
                         });

TEST_F(MainWindowTest, CtrlQReachesTheWindowWhereThePlatformHasNoGrab) {
  ASSERT_TRUE(Start("window-com"));
  // Ctrl+Q typed in an edit raises the same "IoPort" box as hot key 127. The test waits because
  // the box may arrive after keyClick returns.
  QTest::keyClick(window_->Edit(1008), Qt::Key_Q, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Messages().empty(); }, 2000));
  EXPECT_EQ(Messages()[0].text, QStringLiteral("IoPort"));
}

TEST_F(MainWindowTest, InformationBoxAndShutdownLeaveNothingBehind) {
  ASSERT_TRUE(Start("window-wmi"));
  window_->OnInformation();
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].text, QStringLiteral("Packwatch 3.2.13"));
  EXPECT_EQ(Messages()[0].caption, QStringLiteral("Packwatch Information"));
  // Start-up has already written the library copies, so there are files to clean up.
  EXPECT_GT(WrittenFilesLeft(), 0) << "the carried libraries were written";
  // Shutdown happens only after the worker has published a first record.
  ASSERT_TRUE(QTest::qWaitFor([&] { return window_->session().Snapshot(0).present; }, 10000));
  // OnDestroy removes every written file and clears the panel and wiz pointers.
  window_->OnDestroy();
  EXPECT_EQ(WrittenFilesLeft(), 0);
  EXPECT_EQ(window_->panel(0), nullptr);
  EXPECT_EQ(window_->wiz(), nullptr);
}

TEST_F(MainWindowTest, MonitorPlotsTheEcsThrottleBitAsItChanges) {
  ASSERT_TRUE(Start("window-wmi"));
  monitor::CMonitor& monitor = *window_->monitorWindow();
  monitor.Check(1082)->click();             // the throttle channel
  monitor.Combo(1083)->setCurrentIndex(0);  // bit 0: battery 1 over its throttle-on current
  monitor.Edit(1080)->setText(QStringLiteral("1"));
  // setText alone does not apply the sampling time; this call applies it, as losing focus would.
  monitor.OnKillFocusSamplingTime();
  monitor.OnStartStop();
  auto plotted = [&] { return monitor.scope()->line(monitor::COScopeCtrl::kThrottle).value; };
  // The throttle line is expected to read 5.0 while the bit is clear and 15.0 while it is set.
  ASSERT_TRUE(QTest::qWaitFor([&] { return plotted() == 5.0; }, 5000)) << "charging: bit clear";

  // Battery 1 discharges about 1 A; a throttle-on set-point of 100 mA (stored as 0xFFFF - mA)
  // makes the EC raise bit 0, and the main window hands it to the monitor each tick.
  {
    vnb::Session session(machine());
    // On at 100 mA is stored as 0xFFFF − 100 = 0xFF9B, and off at 50 mA as 0xFFCD. The braces end
    // this session before the AC and speed calls.
    vnb::StoreSetPointWord(session.state(), 0, true, 0xFFFF - 100);
    vnb::StoreSetPointWord(session.state(), 0, false, 0xFFFF - 50);
  }
  machine().SetAc(false);
  std::string error;
  ASSERT_TRUE(machine().SetSpeed(1.0, &error)) << error;
  ASSERT_TRUE(QTest::qWaitFor([&] { return plotted() == 15.0; }, 10000));
  // The bit also reaches the main window's link to the monitor.
  EXPECT_EQ(window_->monitorLink().throttleStatus & 1u, 1u);

  machine().SetAc(true);  // charging again: below the throttle-off current, the bit clears
  ASSERT_TRUE(QTest::qWaitFor([&] { return plotted() == 5.0; }, 10000));
}

// The worker's "Get BatInfo From I2C Fail!" box, left open by a user who walked away: the
// window's queue keeps draining and the ticks go on, and a termination request dismisses the
// box, releases the worker and shuts everything down in order.
TEST_F(MainWindowTest, TerminationWithTheWorkersBoxOpenShutsDownInOrder) {
  // Boxes stay open until they are dismissed. The fault is set after start-up, so only the
  // worker's refresh meets it.
  prompts_.HoldBoxesOpened(true);
  ASSERT_TRUE(Start("i2c"));
  SetFault("i2c-fail", true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return prompts_.OpenBoxes() == 1; }, 10000));
  EXPECT_EQ(Messages().back().text, QStringLiteral("Get BatInfo From I2C Fail!"));
  EXPECT_EQ(Messages().back().owner, window_.get());

  bool drained = false;
  // The closure runs even though the box is open. If it never runs, the failure message says the
  // box blocks the queue.
  window_->uiQueue().Post([&] { drained = true; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return drained; }, 10000)) << "the box blocks the queue";

  // The termination request dismisses the open box and hides the window.
  window_->OnTerminationRequested();
  EXPECT_EQ(prompts_.OpenBoxes(), 0u);
  EXPECT_FALSE(window_->isVisible());
  window_->OnDestroy();  // joins the worker: it was released
  EXPECT_EQ(WrittenFilesLeft(), 0);
  // The I2C box was shown once, even though the fault stayed on until shutdown.
  EXPECT_EQ(Messages().size(), 1u);
}

// A refresh that meets another process's hold on the EC is skipped: no I2C box, and the window
// keeps ticking on what the worker published last.
TEST_F(MainWindowTest, AHeldEcLockIsNoI2cFailure) {
  session::SessionOptions options;
  // A short lock wait, so a refresh that meets the held lock gives up well within the test's
  // timeouts.
  options.ecLockWait = std::chrono::milliseconds(200);
  ASSERT_TRUE(Start("i2c", options));
  ASSERT_TRUE(QTest::qWaitFor([&] { return window_->session().Snapshot(0).present; }, 10000));
  // Uses the same lock name as the session, so holding it here blocks the worker's EC calls.
  os::NamedMutex held(session::VirtualEcLockName());
  // The worker holds the lock for each of its own calls; take it between two of them.
  ASSERT_TRUE(QTest::qWaitFor([&] { return held.TryLock(); }, 10000));
  // BusyRefreshes counts refreshes skipped because the lock was held. The lock is released once at
  // least one has been skipped.
  ASSERT_TRUE(QTest::qWaitFor([&] { return window_->session().BusyRefreshes() >= 1; }, 20000));
  held.Unlock();
  EXPECT_TRUE(Messages().empty());
  // The record published before the lock was taken is still present.
  EXPECT_TRUE(window_->session().Snapshot(0).present);
}

}  // namespace
