// The main window reading the computer it runs on, over a fixture tree modelled on a notebook
// with two ACPI batteries: the machine named in the status bar, the converted values, "NA"
// greyed where the kernel gives nothing, and the EC box's host errors.
#include "app/battery_panel.h"
#include "app/packwatch_dlg.h"
#include "gui/prompt_recorder.h"
#include "gui/screen.h"
#include "session/machine.h"
#include "tests/support/scoped_folders.h"
#include "tests/support/sysfs_fixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Returns the text of a QLineEdit or a QLabel, and an empty QString for any other widget or a null
// pointer, since qobject_cast yields null in both cases. The tables below can then compare a
// panel's controls without knowing which kind each one is.
QString TextOf(QWidget* control) {
  if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit->text();
  if (auto* label = qobject_cast<QLabel*>(control)) return label->text();
  return {};
}

// Members are built in declaration order, so the temporary folders exist before the chdir and
// environment overrides that use their paths. They are destroyed in reverse order, after TearDown
// has already dropped the window.
class HostWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fixture tree and its EC file must exist before ChooseMachine runs, because that call is
    // what finds the batteries. Mode 0400 makes the EC file read-only, which the second test
    // relies on to get the "writes are disabled" box.
    fixture_.TwoBatteryNotebook();
    fixture_.AddEcFile(0400);
    std::string error;
    const std::optional<session::Machine> machine = session::ChooseMachine(std::nullopt, &error);
    ASSERT_TRUE(machine) << error;
    ASSERT_EQ(machine->kind, session::MachineKind::kHost) << "the fixture lists batteries";
    session::SessionOptions options;
    options.machine = *machine;
    window_ = std::make_unique<app::CPackwatchDlg>(options);
    ASSERT_TRUE(window_->OnInitDialog());
    window_->show();
    // The toggle turns on the two-battery view. The wait, of up to 5 s, holds each test until
    // panel 1 has shown a value, so no test races the first refresh.
    window_->OnToggleBatteryCount();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return TextOf(window_->panel(1)->Control(1024)) == QStringLiteral("8321"); }, 5000));
  }
  // Drops the window first, while the fixture tree, the environment overrides and the prompt
  // recorder are all still in place for its shutdown.
  void TearDown() override { window_.reset(); }

  testing_support::TempFolder cwd_;
  testing_support::TempFolder runtime_;
  testing_support::ScopedChdir chdir_{cwd_.path()};
  testing_support::ScopedEnv runtimeEnv_{"XDG_RUNTIME_DIR", runtime_.path().c_str()};
  testing_support::ScopedEnv vnb_{"PACKWATCH_VNB", nullptr};
  gui::ScopedScreenSize screen_{QSize(1680, 1050)};
  testing_support::SysfsFixture fixture_;
  gui::PromptRecorder prompts_;
  gui::ScopedPrompts scopedPrompts_{prompts_};
  std::unique_ptr<app::CPackwatchDlg> window_;
};

TEST_F(HostWindowTest, ShowsTheMachineTheKernelsValuesAndNaGreyedForTheRest) {
  EXPECT_EQ(window_->statusBar()->MachineText(),
            QStringLiteral("This computer: Orchard Computers Ridge 14 Gen 3"));
  EXPECT_EQ(window_->Label(1001)->text(), QStringLiteral("1.34"));
  EXPECT_EQ(window_->Label(1000)->text(), QStringLiteral("NA"));

  // One expected control: the panel index, the control id inside that panel, its text, and whether
  // it should be enabled.
  struct Shown {
    int panel, id;
    const char* text;
    bool enabled;
  };
  const Shown shown[] = {
      {0, 1024, "11952", true},  // µV -> mV
      {0, 1025, "-630", true},   // from power_now over voltage_now, discharging
      {0, 1023, "2650", true},   // µWh over voltage_min_design
      {0, 1059, "412", true},   {0, 1021, "Celltron", true}, {0, 1026, "NA", false},
      {0, 1056, "NA", false},   {0, 1029, "NA", false},      {0, 1036, "NA", false},
      {1, 1025, "1520", true},  {1, 1023, "2956", true},     {1, 1063, "AX 46WH", true},
  };
  // Each failure is reported as panel:id so the failing row can be found in the table.
  for (const Shown& s : shown) {
    QWidget* control = window_->panel(s.panel)->Control(s.id);
    EXPECT_EQ(TextOf(control), QString::fromLatin1(s.text)) << s.panel << ":" << s.id;
    EXPECT_EQ(control->isEnabled(), s.enabled) << s.panel << ":" << s.id;
  }
  // No throttle set-points and none of the maker's pop-ups on another maker's pack.
  EXPECT_FALSE(window_->panel(0)->Control(1040)->isEnabled());
  EXPECT_EQ(TextOf(window_->panel(0)->Control(1034)), QStringLiteral("NA"));
  EXPECT_FALSE(window_->panel(0)->Control(1045)->isVisible());
  // No box appeared during start-up or during the refreshes waited for in SetUp.
  EXPECT_TRUE(prompts_.messages().empty());
}

TEST_F(HostWindowTest, EcBoxReadsTheKernelsFileAndSaysWhyAWriteOrAnAddressFails) {
  // The fixture's EC file gives back 0x2A at offset 0x2A, so the value edit is expected to show
  // the same text as the address.
  window_->Edit(1008)->setText(QStringLiteral("0x2A"));
  window_->ReadEcByte();
  EXPECT_EQ(window_->Edit(1009)->text(), QStringLiteral("0x2A"));
  EXPECT_TRUE(prompts_.messages().empty());

  window_->Edit(1009)->setText(QStringLiteral("0x01"));
  // The write is refused because the EC file is read-only. The read at 0x100 then fails, and its
  // box names that address, so exactly two boxes are recorded in that order.
  window_->WriteEcByte();
  window_->Edit(1008)->setText(QStringLiteral("0x100"));
  window_->ReadEcByte();
  const auto messages = prompts_.messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_TRUE(messages[0].text.contains(QStringLiteral("writes are disabled")))
      << messages[0].text.toStdString();
  EXPECT_TRUE(messages[1].text.contains(QStringLiteral("0x100 is beyond")))
      << messages[1].text.toStdString();
}

}  // namespace
