// Both panels on live data: the program session fills the records from this process's virtual
// notebook on its worker, and the panels redraw on each refresh it reports.
#include "tests/panel/live_panels.h"
#include "tests/support/vnbctl.h"

#include "gui/prompt_recorder.h"
#include "gui/screen.h"

#include <gtest/gtest.h>
#include <QLineEdit>
#include <QTest>

#include <string>

namespace panel_test {
namespace {

// Reads an edit's or label's text; any other control, or a missing one, gives a marker text that
// matches no expected value, so the check fails instead of crashing.
QString TextOf(app::CBat& panel, int id) {
  QWidget* control = panel.Control(id);
  if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit->text();
  if (auto* label = qobject_cast<QLabel*>(control)) return label->text();
  return QStringLiteral("<no text control %1>").arg(id);
}

QString Decimal(int value) { return QString::number(value); }

class LivePanel : public ::testing::Test {
 protected:
  // These members come before live_, so the screen size and prompt capture are in place when the
  // panels are built and outlast them.
  gui::ScopedScreenSize screen_{QSize(1680, 1050)};
  gui::PromptRecorder prompts_;
  gui::ScopedPrompts scopedPrompts_{prompts_};
  LivePanels live_;
};

TEST_F(LivePanel, DefaultNotebookShowsBothPacksAsTheWorkerReadThem) {
  // Start returns an empty string on success, so a failing ASSERT_EQ prints which start-up step
  // failed.
  ASSERT_EQ(live_.Start("window-wmi"), "");
  // Waits for one worker refresh so both panels have drawn what the worker read.
  ASSERT_TRUE(live_.RefreshOnce());
  const struct {
    int id;
    const char* first;
    const char* second;
  } identity[] = {
      {1021, "NV15A2F5KE", "NV187HB6kC"},
      {1061, "LTS0", "PGD1"},
      {1063, "VX3S44A", "VX4S28B"},
      {1069, "1A2B", "0C4F"},
      {1032, "3S2P", "4S1P"},
      {1051, "4400", "2800"},
      {1058, "11100", "14800"},
      {1054, "5000", "3000"},
      {1053, "70", "75"},
  };
  for (int index = 0; index < 2; ++index) {
    app::CBat& panel = live_.panel(index);
    // The snapshot is taken after the refresh, so it holds the values the panel drew.
    const interp::BatteryInfo info = live_.session().Snapshot(index);
    ASSERT_TRUE(info.present) << index;
    // Identity texts come from the profile and are fixed; measured values vary, so they are
    // compared with the snapshot instead.
    for (const auto& field : identity) {
      EXPECT_EQ(TextOf(panel, field.id), index == 0 ? field.first : field.second)
          << "battery " << index + 1 << " control " << field.id;
    }
    EXPECT_EQ(TextOf(panel, 1024), Decimal(info.voltage));
    EXPECT_GT(info.voltage, 10000);
    EXPECT_EQ(TextOf(panel, 1025), Decimal(info.current));
    EXPECT_EQ(TextOf(panel, 1022), Decimal(info.relativeStateOfCharge));
    EXPECT_EQ(panel.Progress(1020)->value(), info.relativeStateOfCharge);
    EXPECT_EQ(panel.HealthText(),
              QString::fromStdWString(live_.session().record(index).HealthText()));
    EXPECT_TRUE(panel.Control(1059)->isEnabled());  // the ACPI device reads cycle counts
  }
  // A fresh machine charges battery 1 on AC.
  EXPECT_FALSE(live_.panel(0).Control(1043)->isHidden());
  EXPECT_FALSE(live_.panel(0).Control(1044)->isHidden());
  // The titles are set by Start.
  EXPECT_EQ(live_.panel(0).GroupBox(1019)->title(), "Battry 1");
  EXPECT_EQ(live_.panel(1).GroupBox(1019)->title(), "Battry 2");
}

TEST_F(LivePanel, I2cShowsNaInTheIdentityFieldsAndTheMeasuredValues) {
  ASSERT_EQ(live_.Start("i2c"), "");
  ASSERT_TRUE(live_.RefreshOnce());
  app::CBat& panel = live_.panel(0);
  const interp::BatteryInfo info = live_.session().Snapshot(0);
  ASSERT_TRUE(info.present);
  ASSERT_TRUE(info.identityUnavailable);
  // All fifteen identity fields read NA when the identity cannot be read.
  for (int id :
       {1021, 1061, 1063, 1069, 1027, 1032, 1053, 1054, 1058, 1057, 1033, 1036, 1037, 1038, 1039}) {
    EXPECT_EQ(TextOf(panel, id), "NA") << id;
  }
  const struct {
    int id;
    int value;
  } measured[] = {
      {1024, info.voltage},           {1025, info.current},
      {1023, info.remainingCapacity}, {1009, info.fullChargeCapacity},
      {1051, info.designCapacity},    {1059, info.cycleCount},
  };
  // Measured values still come through as numbers.
  for (const auto& field : measured) {
    EXPECT_EQ(TextOf(panel, field.id), Decimal(field.value)) << field.id;
  }
  EXPECT_GT(info.voltage, 0);
  EXPECT_GT(info.designCapacity, 0);
  // The status still shows as four hex digits rather than NA.
  EXPECT_EQ(TextOf(panel, 1029).size(), 4);
  EXPECT_NE(TextOf(panel, 1029), "NA");
}

TEST_F(LivePanel, TypedSetPointReachesTheEcOnceOnTheNextRefresh) {
  ASSERT_EQ(live_.Start("window-wmi"), "");
  app::CBat& panel = live_.panel(0);
  // The third-window battery reads a set-point as 0xFFFF minus the word in EC RAM.
  const int readOn = SetPointWordInEc(0, true);
  // -1 means vnbctl gave no answer.
  ASSERT_GE(readOn, 0);
  // A word of 0 shows as 0; any other word shows as 65535 minus it.
  EXPECT_EQ(panel.Edit(1034)->text(), Decimal(readOn == 0 ? 0 : 65535 - readOn));
  ASSERT_TRUE(live_.RefreshOnce());  // the edits are enabled once the battery is seen

  panel.Edit(1034)->clear();
  QTest::keyClicks(panel.Edit(1034), "1000");
  panel.Edit(1035)->clear();
  QTest::keyClicks(panel.Edit(1035), "800");
  // Set only stores the words; they reach the EC on the next refresh.
  QTest::mouseClick(panel.Button(1040), Qt::LeftButton);
  EXPECT_EQ(SetPointWordInEc(0, true), readOn);  // nothing is written before the refresh

  ASSERT_TRUE(live_.RefreshOnce());
  // Typed 1000 is stored as 65535 - 1000 = 64535 (0xFC17), and typed 800 as 64735 (0xFCDF).
  EXPECT_EQ(SetPointWordInEc(0, true), 64535);
  EXPECT_EQ(SetPointWordInEc(0, false), 64735);

  // Sent once: a value put into the EC behind the program's back stays there.
  WriteSetPointWordInEc(0, true, 0x1234);
  ASSERT_TRUE(live_.RefreshOnce());
  // The earlier set is not sent again, so the outside write survives the refresh.
  EXPECT_EQ(SetPointWordInEc(0, true), 0x1234);
  EXPECT_EQ(SetPointWordInEc(0, false), 64735);
  // No message box was raised along the way.
  EXPECT_TRUE(prompts_.messages().empty());
}

TEST_F(LivePanel, PanelOfARemovedBatteryDisablesWithinTwoRefreshes) {
  ASSERT_EQ(live_.Start("window-wmi"), "");
  ASSERT_TRUE(live_.RefreshOnce());
  app::CBat& second = live_.panel(1);
  ASSERT_TRUE(second.Control(1024)->isEnabled());

  // Removes battery 2 from the virtual notebook, outside the program.
  const auto removal = testing_support::RunVnbctl({"battery", "2", "remove"});
  ASSERT_EQ(removal.status, 0) << removal.err;
  // Stops early once the panel is disabled; it may take one or two refreshes.
  for (int refresh = 0; refresh < 2 && second.Control(1024)->isEnabled(); ++refresh) {
    ASSERT_TRUE(live_.RefreshOnce());
  }
  EXPECT_FALSE(second.Control(1024)->isEnabled());
  EXPECT_FALSE(second.Control(1040)->isEnabled());
  // With no battery, 1069 hides while 1049 stays shown, as in the rules tests.
  EXPECT_TRUE(second.Control(1069)->isHidden());
  EXPECT_FALSE(second.Control(1049)->isHidden());
  EXPECT_EQ(second.HealthText(), "Battery is not attached");
  EXPECT_TRUE(live_.panel(0).Control(1024)->isEnabled());
}

}  // namespace
}  // namespace panel_test
