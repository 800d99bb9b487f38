// The panel's rules, each against a hand-made record: presence, every field's text, the
// throttle edits and their key filter, the pop-ups, the colours and the picture scale.
#include "app/battery_panel.h"
#include "gui/picture.h"
#include "gui/prompt_recorder.h"
#include "gui/screen.h"
#include "gui/tool_tips.h"
#include "interp/information_texts.h"
#include "interp/status_mode_texts.h"

#include <gtest/gtest.h>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

namespace {

using Prompt = gui::PromptRecorder::Prompt;

// A discharging 3S2P pack whose every value differs from the others.
interp::BatteryInfo KnownPack() {
  interp::BatteryInfo info(1);
  info.manufacturerName = L"NV15A2F5KE";
  info.deviceChemistry = L"LTS0";
  info.deviceName = L"VX3S44A";
  info.packConfigText = L"3S2P";
  info.batteryMode = 0x6001;
  // Shown with two decimals, as 31.46.
  info.temperature = 31.456f;
  info.voltage = 11874;
  info.current = -1234;
  info.averageCurrent = -1100;
  info.maxError = 3;
  info.relativeStateOfCharge = 57;
  info.absoluteStateOfCharge = 52;
  info.remainingCapacity = 2508;
  info.fullChargeCapacity = 4310;
  info.runTimeToEmpty = 203;
  info.chargingCurrent = 2200;
  info.chargingVoltage = 12600;
  info.batteryStatus = 0x00C0;
  info.cycleCount = 123;
  info.designCapacity = 4400;
  info.designVoltage = 11100;
  // Shown as four zero-padded hex digits, 0A2B.
  info.serialNumber = 0x0A2B;
  info.lifeCapacity = 97;
  // The fourth cell's 0 is shown as a plain 0.
  info.cellVoltage = {3951, 3948, 3947, 0};
  info.throttleCurrentLimit = 5000;
  info.throttleTemperature = 70;
  // Shown with two decimals, as 3.00.
  info.veryLowVoltage = 3.0f;
  info.present = true;
  info.acPresent = true;
  return info;
}

// The same reader as in the live tests: an edit's or label's text, else a marker that matches
// nothing.
QString TextOf(app::CBat& panel, int id) {
  QWidget* control = panel.Control(id);
  if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit->text();
  if (auto* label = qobject_cast<QLabel*>(control)) return label->text();
  return QStringLiteral("<no text control %1>").arg(id);
}

class PanelRules : public ::testing::Test {
 protected:
  PanelRules() {
    // Built in the body, after screen_ has set the screen size that the panel reads for its
    // picture scale.
    panel_ = new app::CBat(&frame_);
    panel_->SetRecord(&record_);
    // The panel keeps pointers to record_ and readable_, so tests change readable_ before Show to
    // switch the cycle-count rule.
    panel_->SetCycleCountReadable(&readable_);
  }

  // Publishes `info` and redraws, as the worker's refresh does.
  void Show(const interp::BatteryInfo& info) {
    // Publish comes before Refresh because the panel draws from the record, not from info.
    record_.Publish(info);
    panel_->Refresh();
  }

  std::vector<Prompt> Boxes() const { return prompts_.messages(); }

  gui::ScopedScreenSize screen_{QSize(1680, 1050)};
  gui::PromptRecorder prompts_;
  gui::ScopedPrompts scopedPrompts_{prompts_};
  QWidget frame_;
  interp::BatteryRecord record_{1};
  bool readable_ = true;
  app::CBat* panel_ = nullptr;  // owned by frame_
};

// --- Presence ----------------------------------------------------------------------------------

const std::vector<int> kEnabledWhenPresent = {
    1019, 1021, 1068, 1020, 1022, 1023, 1009, 1051, 1052, 1024, 1025, 1026, 1027, 1029,
    1030, 1031, 1032, 1033, 1034, 1035, 1040, 1050, 1053, 1054, 1055, 1056, 1057, 1058};
// Hidden with no battery and shown again when one returns.
const std::vector<int> kHiddenWhenAbsent = {1069, 1045, 1046, 1047, 1048};
// Enabled only when a battery is present and its cycle count is readable.
const std::vector<int> kNeedCycleCount = {1059, 1036, 1037, 1038, 1039, 1060, 1062};
// Left enabled and visible both with and without a battery.
const std::vector<int> kNeverTouched = {1049, 1061, 1063};

TEST_F(PanelRules, NoBatteryDisablesEveryValueAndHidesTheSerialAndInformationPictures) {
  // Starting from a present pack makes the next Show a transition to absent.
  Show(KnownPack());
  interp::BatteryInfo gone(1);  // a reset record: present false
  Show(gone);
  for (int id : kEnabledWhenPresent) EXPECT_FALSE(panel_->Control(id)->isEnabled()) << id;
  for (int id : kNeedCycleCount) EXPECT_FALSE(panel_->Control(id)->isEnabled()) << id;
  for (int id : kHiddenWhenAbsent) EXPECT_TRUE(panel_->Control(id)->isHidden()) << id;
  for (int id : kNeverTouched) {
    EXPECT_TRUE(panel_->Control(id)->isEnabled()) << id;
    EXPECT_FALSE(panel_->Control(id)->isHidden()) << id;
  }
  // No health check runs without a battery.
  EXPECT_FALSE(record_.Snapshot().healthCheckEnabled);

  Show(KnownPack());
  for (int id : kEnabledWhenPresent) EXPECT_TRUE(panel_->Control(id)->isEnabled()) << id;
  for (int id : kNeedCycleCount) EXPECT_TRUE(panel_->Control(id)->isEnabled()) << id;
  for (int id : kHiddenWhenAbsent) EXPECT_FALSE(panel_->Control(id)->isHidden()) << id;
  EXPECT_TRUE(record_.Snapshot().healthCheckEnabled);
}

TEST_F(PanelRules, UnreadableCycleCountDisablesCycleCountCellsAndLabelsAndDrawsLifeCapBlack) {
  readable_ = false;
  Show(KnownPack());  // would PASS if the check ran
  for (int id : kNeedCycleCount) EXPECT_FALSE(panel_->Control(id)->isEnabled()) << id;
  // 1048 hides while cycle counts are unreadable, but 1045 stays shown.
  EXPECT_TRUE(panel_->Control(1048)->isHidden());
  for (int id : kEnabledWhenPresent) EXPECT_TRUE(panel_->Control(id)->isEnabled()) << id;
  EXPECT_FALSE(panel_->Control(1045)->isHidden());
  // Black life-cap text means no verdict was made.
  EXPECT_EQ(panel_->Control(1052)->palette().color(QPalette::Active, QPalette::Text),
            QColor(0, 0, 0));
  const interp::BatteryInfo info = record_.Snapshot();
  EXPECT_FALSE(info.healthCheckEnabled);
  EXPECT_FALSE(info.healthEntry.has_value());
}

TEST_F(PanelRules, SlotThatNeverHadABatteryKeepsTheTemplateAcPictureAndHidesCharging) {
  EXPECT_FALSE(panel_->Control(1043)->isHidden());  // as the template has it
  // Refreshing a record that was never published hides 1043 but leaves 1044 showing picture 144.
  panel_->Refresh();
  gui::Picture* ac = panel_->PictureControl(1044);
  EXPECT_FALSE(ac->isHidden());
  EXPECT_EQ(ac->bitmapId(), 144);
  EXPECT_TRUE(panel_->Control(1043)->isHidden());
}

TEST_F(PanelRules, AcPictureFollowsAdapterAndSourceWhilePresentAndKeepsItsLastStateWithout) {
  interp::BatteryInfo info = KnownPack();
  // With source flag 1 and charging, 1044 takes picture 152 at 35 by 35, its size at scale 1.0.
  info.acSourceFlag = 1;
  info.charging = true;
  Show(info);
  gui::Picture* ac = panel_->PictureControl(1044);
  EXPECT_EQ(ac->bitmapId(), 152);
  EXPECT_EQ(ac->size(), QSize(35, 35));
  EXPECT_FALSE(panel_->Control(1043)->isHidden());

  // Flag 0 switches back to picture 144.
  info.acSourceFlag = 0;
  Show(info);
  EXPECT_EQ(ac->bitmapId(), 144);

  // With no adapter the picture is hidden.
  info.acPresent = false;
  Show(info);
  EXPECT_TRUE(ac->isHidden());

  // Absent: 1044 keeps its last visibility, whatever acPresent says now.
  interp::BatteryInfo gone(1);
  gone.acPresent = true;
  Show(gone);
  EXPECT_TRUE(ac->isHidden());
  EXPECT_TRUE(panel_->Control(1043)->isHidden());
}

// --- Fields ------------------------------------------------------------------------------------

TEST_F(PanelRules, EveryFieldShowsItsRecordValueInItsFormat) {
  Show(KnownPack());
  const struct {
    int id;
    const char* text;
  } expected[] = {
      {1021, "NV15A2F5KE"}, {1061, "LTS0"},  {1063, "VX3S44A"}, {1069, "0A2B"},  {1022, "57"},
      {1023, "2508"},       {1009, "4310"},  {1051, "4400"},    {1052, "97"},    {1024, "11874"},
      {1025, "-1234"},      {1056, "-1100"}, {1026, "31.46"},   {1029, "00C0"},  {1050, "203"},
      {1055, "52"},         {1059, "123"},   {1030, "12600"},   {1031, "2200"},  {1027, "6001"},
      {1032, "3S2P"},       {1053, "70"},    {1054, "5000"},    {1058, "11100"}, {1057, "3"},
      {1033, "3.00"},       {1036, "3951"},  {1037, "3948"},    {1038, "3947"},  {1039, "0"},
  };
  // Hex values are zero-padded to four digits, temperature and very-low voltage get two decimals,
  // and the rest are plain decimals.
  for (const auto& field : expected) EXPECT_EQ(TextOf(*panel_, field.id), field.text) << field.id;
  EXPECT_EQ(panel_->Progress(1020)->value(), 57);
}

TEST_F(PanelRules, IdentityUnavailableShowsNaInExactlyTheFifteenIdentityFields) {
  interp::BatteryInfo info = KnownPack();
  info.identityUnavailable = true;
  Show(info);
  const std::vector<int> identity = {1021, 1061, 1063, 1069, 1027, 1032, 1053, 1054,
                                     1058, 1057, 1033, 1036, 1037, 1038, 1039};
  const std::vector<int> measured = {1022, 1023, 1009, 1051, 1052, 1024, 1025, 1056,
                                     1026, 1029, 1050, 1055, 1059, 1030, 1031};
  for (int id : identity) EXPECT_EQ(TextOf(*panel_, id), "NA") << id;
  // Only the identity fields become NA; every measured field keeps its number.
  for (int id : measured) EXPECT_NE(TextOf(*panel_, id), "NA") << id;
  EXPECT_EQ(TextOf(*panel_, 1024), "11874");
  EXPECT_EQ(TextOf(*panel_, 1029), "00C0");
}

// --- Throttle set-points ------------------------------------------------------------------------

TEST_F(PanelRules, SetPointsShowAsReadWith65535AsZero) {
  // The edits show the stored words as they are, except 65535, which shows as 0.
  record_.InitThrottleSetPoints(65535, 64535);
  panel_->ShowThrottleSetPoints();
  EXPECT_EQ(panel_->Edit(1034)->text(), "0");
  EXPECT_EQ(panel_->Edit(1035)->text(), "64535");
}

TEST_F(PanelRules, SetStoresSixtyFiveThousandFiveHundredThirtyFiveMinusTheTypedNumber) {
  Show(KnownPack());
  // Typed 0 stores 65535 - 0 = 65535, and typed 1000 stores 65535 - 1000 = 64535.
  panel_->Edit(1034)->setText("0");
  panel_->Edit(1035)->setText("1000");
  QTest::mouseClick(panel_->Button(1040), Qt::LeftButton);
  const interp::BatteryInfo info = record_.Snapshot();
  EXPECT_EQ(info.throttleOnCurrent, 65535);
  EXPECT_EQ(info.throttleOffCurrent, 64535);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(PanelRules, OutOfRangeNumbersAreRefusedWithOneBoxPerEdit) {
  const struct {
    const char* on;
    const char* off;
    int boxes;
  } cases[] = {
      {"65535", "100", 1},       // 65535 itself is refused
      {"-5", "65534", 1},        // no sign: a negative number is out of range, never wrapped
      {"99999999999", "-5", 2},  // saturates rather than wrapping into range
      {"65534", "65535", 1},
  };
  Show(KnownPack());
  for (const auto& c : cases) {
    // Known words before each case let the check see that a refused edit leaves its word.
    record_.InitThrottleSetPoints(1111, 2222);
    prompts_.Clear();
    panel_->Edit(1034)->setText(c.on);
    panel_->Edit(1035)->setText(c.off);
    // Called directly, so the result depends only on the handler and not on a click reaching the
    // button.
    panel_->OnSetThrottle();
    const std::vector<Prompt> boxes = Boxes();
    ASSERT_EQ(boxes.size(), static_cast<std::size_t>(c.boxes)) << c.on << " / " << c.off;
    for (const Prompt& box : boxes) {
      EXPECT_EQ(box.text, "Value Over 65535 !!");
      EXPECT_EQ(box.caption, gui::ApplicationName());
      EXPECT_EQ(box.owner, panel_);
    }
    // A refused edit leaves its word; an accepted one stores 65535 - value.
    const interp::BatteryInfo info = record_.Snapshot();
    // Among these cases only 65534 is accepted for the on edit; it stores 65535 - 65534 = 1.
    const bool onOk = std::string(c.on) == "65534";
    const bool offOk = std::string(c.off) == "100" || std::string(c.off) == "65534";
    EXPECT_EQ(info.throttleOnCurrent, onOk ? 1 : 1111) << c.on;
    // An accepted off value of 100 or 65534 stores 65435 or 1.
    EXPECT_EQ(info.throttleOffCurrent, offOk ? 65535 - std::stoi(c.off) : 2222) << c.off;
  }
}

TEST_F(PanelRules, ThrottleEditsTakeDigitsAndEditingKeysOnly) {
  QLineEdit* on = panel_->Edit(1034);
  on->clear();
  // Letters, the minus sign, the space and the dot are dropped.
  QTest::keyClicks(on, "1a2-b 3.");
  EXPECT_EQ(on->text(), "123");
  QTest::keyClick(on, Qt::Key_Left);
  // Left puts the cursor before the 3, so Backspace removes the 2.
  QTest::keyClick(on, Qt::Key_Backspace);
  EXPECT_EQ(on->text(), "13");
  QTest::keyClick(on, Qt::Key_Home);  // consumed: the cursor stays before the 3
  QTest::keyClick(on, Qt::Key_Delete);
  // Delete removes the 3 after the cursor, leaving 1.
  EXPECT_EQ(on->text(), "1");
  QTest::keyClick(on, Qt::Key_5, Qt::KeypadModifier);  // not a main-keyboard digit
  EXPECT_EQ(on->text(), "1");
}

TEST_F(PanelRules, EnterInEitherEditAppliesBoth) {
  Show(KnownPack());
  for (int id : {1034, 1035}) {
    // Reset on each pass, so both edits are seen to apply whichever edit took the key.
    record_.InitThrottleSetPoints(1, 2);
    panel_->Edit(1034)->setText("100");
    panel_->Edit(1035)->setText("200");
    QTest::keyClick(panel_->Edit(id), Qt::Key_Return);
    const interp::BatteryInfo info = record_.Snapshot();
    // 100 and 200 become 65535 - 100 = 65435 and 65535 - 200 = 65335.
    EXPECT_EQ(info.throttleOnCurrent, 65435) << id;
    EXPECT_EQ(info.throttleOffCurrent, 65335) << id;
  }
  // Enter elsewhere applies nothing and does not close the panel.
  record_.InitThrottleSetPoints(1, 2);
  // Shown first so the visibility check below is meaningful.
  frame_.show();
  QTest::keyClick(panel_->Edit(1024), Qt::Key_Return);
  EXPECT_EQ(record_.Snapshot().throttleOnCurrent, 1);
  EXPECT_TRUE(panel_->isVisible());
}

TEST_F(PanelRules, TabAlternatesBetweenTheTwoThrottleEdits) {
  frame_.show();
  frame_.activateWindow();
  // Focus changes only reach an active window, so the test waits for activation first.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&frame_));
  QLineEdit* on = panel_->Edit(1034);
  QLineEdit* off = panel_->Edit(1035);
  on->setFocus();
  ASSERT_TRUE(on->hasFocus());
  QTest::keyClick(on, Qt::Key_Tab);
  EXPECT_TRUE(off->hasFocus());
  QTest::keyClick(off, Qt::Key_Tab);
  EXPECT_TRUE(on->hasFocus());
  // Elsewhere Tab is consumed: the focus stays.
  panel_->Edit(1024)->setFocus();
  QTest::keyClick(panel_->Edit(1024), Qt::Key_Tab);
  EXPECT_TRUE(panel_->Edit(1024)->hasFocus());
}

// --- Pop-ups -----------------------------------------------------------------------------------

TEST_F(PanelRules, EachInformationPictureShowsItsTextAndCaption) {
  interp::BatteryInfo info = KnownPack();
  Show(info);
  // The expected texts are built from the record's published copy, the same data the panel builds
  // them from.
  info = record_.Snapshot();
  const struct {
    int id;
    std::wstring text;
    const char* caption;
    const char* sample;  // a line that shows the right text was chosen
  } cases[] = {
      {1045, interp::BuildIdentificationText(info), "Manufacture Name - NV15A2F5KE",
       "Gas Gauge Type\n[5] -> BQ20z45"},
      {1048, interp::BuildChemistryText(info), "Device Chemistry - LTS0",
       "Cell Chemistry\n[L] -> Li-Ion- Cylindrical"},
      {1047, interp::BuildStatusText(info), "Status - 00C0", "Bit3~0[0]   Error Code = OK.\n"},
      {1046, interp::BuildModeText(info), "Mode - 6001", "Bit15[0] - Reports in mA or mAh."},
  };
  for (const auto& c : cases) {
    prompts_.Clear();
    QTest::mouseClick(panel_->PictureControl(c.id), Qt::LeftButton);
    const std::vector<Prompt> boxes = Boxes();
    // Each click raises exactly one box, with no icon and owned by the panel.
    ASSERT_EQ(boxes.size(), 1u) << c.id;
    EXPECT_EQ(boxes[0].text, QString::fromStdWString(c.text)) << c.id;
    EXPECT_TRUE(boxes[0].text.contains(c.sample)) << c.id;
    EXPECT_EQ(boxes[0].caption, c.caption);
    EXPECT_EQ(boxes[0].icon, gui::BoxIcon::kNone);
    EXPECT_EQ(boxes[0].owner, panel_);
  }
}

TEST_F(PanelRules, InformationOnANameThatIsStillNaShowsTheInvalidArgumentBox) {
  interp::BatteryInfo info(1);  // names "NA": too short for either text
  info.present = true;
  Show(info);
  // Both 1045 and 1048 give the stop box for such a name.
  for (int id : {1045, 1048}) {
    prompts_.Clear();
    QTest::mouseClick(panel_->PictureControl(id), Qt::LeftButton);
    const std::vector<Prompt> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u) << id;
    EXPECT_EQ(boxes[0].text, "The parameter is incorrect.");
    EXPECT_EQ(boxes[0].icon, gui::BoxIcon::kStop);
    EXPECT_EQ(boxes[0].owner, panel_);
  }
}

TEST_F(PanelRules, LifeCapInformationGivesTheThresholdOfTheMatchedRow) {
  // A single row that the health check matches for KnownPack; its threshold is 500.
  record_.SetHealthTable({{L"chemistry[0]", L"L", 500}});
  Show(KnownPack());  // the draw matches the row
  ASSERT_TRUE(record_.Snapshot().healthEntry.has_value());
  QTest::mouseClick(panel_->PictureControl(1049), Qt::LeftButton);
  const std::vector<Prompt> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text,
            "Life Cap = Full Charge Capacity / Design Capacity\n\n"
            "The cycle count threshold for this battery is 500");
  EXPECT_EQ(boxes[0].caption, gui::ApplicationName());
}

TEST_F(PanelRules, LifeCapInformationWithoutAMatchedRowLooksUpWithoutKeepingTheMatch) {
  const struct {
    std::vector<interp::BatteryHealthItem> table;
    const char* threshold;
  } cases[] = {
      {{}, "300"},
      {{{L"devicename", L"VX3S44A", 450}}, "450"},
  };
  readable_ = false;  // the health check never runs, so nothing is matched
  for (const auto& c : cases) {
    // An empty table gives 300, and a device-name row for VX3S44A gives 450, found only for the
    // box.
    record_.SetHealthTable(c.table);
    Show(KnownPack());
    prompts_.Clear();
    QTest::mouseClick(panel_->PictureControl(1049), Qt::LeftButton);
    const std::vector<Prompt> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(
        boxes[0].text.endsWith(QStringLiteral("threshold for this battery is ") + c.threshold))
        << boxes[0].text.toStdString();
    // The lookup done for the box leaves the record without a matched row.
    EXPECT_FALSE(record_.Snapshot().healthEntry.has_value());
  }
}

// --- Colours -----------------------------------------------------------------------------------

TEST_F(PanelRules, LifeCapColourFollowsTheVerdictAndTheFirstDrawMatchesTheHealthRow) {
  const struct {
    const char* name;
    bool present;
    bool readable;
    std::uint16_t cycles;
    std::uint8_t lifeCapacity;
    QColor colour;
    bool matched;
  } cases[] = {
      {"PASS", true, 1, 123, 97, QColor(0, 0, 255), true},
      {"FAIL", true, 1, 123, 69, QColor(255, 0, 0), true},
      {"no check: cycle count unreadable", true, 0, 123, 97, QColor(0, 0, 0), false},
      {"no check: no battery", false, 1, 123, 97, QColor(0, 0, 0), false},
  };
  for (const auto& c : cases) {
    record_.Reset();  // forgets the row matched by the previous case
    interp::BatteryInfo info = KnownPack();
    info.present = c.present;
    info.cycleCount = c.cycles;
    info.lifeCapacity = c.lifeCapacity;
    readable_ = c.readable;
    ASSERT_FALSE(record_.Snapshot().healthEntry.has_value());
    // With 123 cycles, life capacity 97 gives PASS in blue and 69 gives FAIL in red; when no check
    // runs the text is black.
    Show(info);
    EXPECT_EQ(panel_->Control(1052)->palette().color(QPalette::Active, QPalette::Text), c.colour)
        << c.name;
    // Only a check that actually ran records the matched row.
    EXPECT_EQ(record_.Snapshot().healthEntry.has_value(), c.matched) << c.name;
  }
}

TEST_F(PanelRules, LifeCapColourIsTakenAgainWhenTheFieldIsPaintedBetweenRefreshes) {
  frame_.show();
  Show(KnownPack());
  QWidget* lifeCap = panel_->Control(1052);
  ASSERT_EQ(lifeCap->palette().color(QPalette::Active, QPalette::Text), QColor(0, 0, 255));
  interp::BatteryInfo worn = KnownPack();
  worn.lifeCapacity = 50;
  record_.Publish(worn);  // no Refresh: only a paint
  // grab() paints the field, and the paint takes its colour from the record again, so 50 turns it
  // red without a Refresh.
  lifeCap->grab();
  EXPECT_EQ(lifeCap->palette().color(QPalette::Active, QPalette::Text), QColor(255, 0, 0));
}

TEST_F(PanelRules, LabelsAndIdentityValuesHaveTheirTextColours) {
  const struct {
    int id;
    QColor colour;
  } cases[] = {
      {1071, QColor(255, 0, 0)}, {1072, QColor(248, 177, 11)}, {1073, QColor(198, 0, 99)},
      {1021, QColor(0, 0, 255)}, {1061, QColor(0, 0, 255)},    {1063, QColor(0, 0, 255)},
      {1069, QColor(0, 0, 255)}, {1022, QColor(0, 128, 0)},
  };
  for (const auto& c : cases) {
    // Labels use the window-text role, while the life-cap value checked earlier uses the text
    // role.
    EXPECT_EQ(panel_->Control(c.id)->palette().color(QPalette::Active, QPalette::WindowText),
              c.colour)
        << c.id;
  }
}

TEST_F(PanelRules, ShownPanelSitsAtItsFramesOriginWithTheTemplateSize) {
  // A frame larger than the panel shows that the panel keeps its template size instead of filling
  // the frame.
  frame_.resize(900, 700);
  frame_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame_));
  EXPECT_EQ(panel_->pos(), QPoint(0, 0));
  // The template's 411 by 199 units are converted to pixels.
  EXPECT_EQ(panel_->size(), QSize(panel_->units().ToPixelsX(411), panel_->units().ToPixelsY(199)));
}

// --- Pictures and tooltips -----------------------------------------------------------------------

TEST(PanelScale, PicturesScaleWithTheScreenArea) {
  const struct {
    QSize screen;
    float scale;
    int acSide;
  } cases[] = {
      {QSize(1680, 1050), 1.0f, 35},
      {QSize(3360, 2100), 2.0f, 70},
      {QSize(1280, 800), 0.7619f, 26},
  };
  for (const auto& c : cases) {
    // Set before the panel is built, since the scale is taken at construction.
    gui::ScopedScreenSize screen(c.screen);
    QWidget frame;
    auto* panel = new app::CBat(&frame);
    EXPECT_NEAR(panel->pictureScale, c.scale, 1e-4f) << c.screen.width();
    for (int id : {1043, 1045, 1049}) {
      const QSize base = panel->TemplateRect(id).size();
      const float scale = panel->pictureScale;
      // Each side is the template side times the scale, truncated to an int.
      const QSize expected(static_cast<int>(static_cast<float>(base.width()) * scale),
                           static_cast<int>(static_cast<float>(base.height()) * scale));
      EXPECT_EQ(panel->PictureControl(id)->size(), expected) << id << " at " << c.screen.width();
    }
    interp::BatteryRecord record(1);
    interp::BatteryInfo info(1);
    // A present record with an adapter, so the AC picture is shown and sized.
    info.present = info.acPresent = true;
    record.Publish(info);
    panel->SetRecord(&record);
    panel->Refresh();
    // The AC picture's 35-pixel side scales the same way: 35 x 0.7619 = 26.67, truncated to 26.
    EXPECT_EQ(panel->PictureControl(1044)->size(), QSize(c.acSide, c.acSide)) << c.screen.width();
  }
}

TEST_F(PanelRules, NineControlsHaveBlueTooltipsAfter300Milliseconds) {
  // The panel owns one tooltip control as a child.
  auto* tips = panel_->findChild<gui::ToolTipControl*>();
  ASSERT_NE(tips, nullptr);
  EXPECT_TRUE(tips->IsActive());
  EXPECT_EQ(tips->TipTextColor(), QColor(0, 0, 255));
  EXPECT_EQ(tips->DelayTime(), 300);
  const struct {
    int id;
    const char* text;
  } cases[] = {
      {1045, "Click To Show Manufacture Name Infomation"},
      {1048, "Click To Show Device Chemistry Infomation"},
      {1047, "Click To Show Status"},
      {1046, "Click To Show Mode"},
      {1043, "Chargeing"},
      {1044, "AC In"},
      {1064, "Byte7: Battery Max Discharging Current Threshold for CPU Throttling"},
      {1065, "Byte8: Battery Over Temperature for CPU Throttling in Discharging"},
      {1070, "Byte9: Battery Very Low Threshold"},
  };
  // Only the nine listed controls carry tooltip text.
  for (const auto& c : cases) EXPECT_EQ(tips->Text(panel_->Control(c.id)), c.text) << c.id;
  // 1049 has no tooltip even though it is clickable.
  EXPECT_TRUE(tips->Text(panel_->Control(1049)).isEmpty());
}

}  // namespace
