/*
 * Checks the window with no session behind it: each test fills a PowerWizData, hands it over by
 * pointer, calls RefreshPowerWiz and compares the eight edit texts. The cases fix the arithmetic.
 * Watt is |voltage × current| / 1000, truncated. Run time is remaining × 60 / |current|, then × 95
 * / 100, and 0 for charging or zero current. For example, 2000 mAh at -500 mA gives 240, shown as
 * 228. The remaining tests check the layout, the tooltip, and that closing or keys only hide the
 * window.
 */
#include "powerwiz/power_wiz_window.h"

#include "gui/screen.h"

#include <gtest/gtest.h>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <array>
#include <string>

namespace powerwiz {
namespace {

// Voltage, current, watt and run-time edits of S3, and below them those of D3.
constexpr int kS3Edits[] = {118, 119, 120, 121};
constexpr int kD3Edits[] = {123, 124, 125, 126};

// The eight edit texts, S3 voltage/current/watt/run time, then D3 the same.
std::array<std::string, 8> EditTexts(const CWiz& window) {
  std::array<std::string, 8> texts;
  // S3 fills slots 0–3 and D3 fills slots 4–7, matching the order of each case's texts.
  for (int row = 0; row < 4; ++row) {
    texts[row] = window.Edit(kS3Edits[row])->text().toStdString();
    texts[4 + row] = window.Edit(kD3Edits[row])->text().toStdString();
  }
  return texts;
}

TEST(PowerWizWindowTest, EditsShowTheFiguresOfTheReadings) {
  struct Case {
    const char* name;
    formats::PowerWizData data;  // S3 V, S3 I, D3 V, D3 I, remaining capacity
    std::array<std::string, 8> texts;
  };
  const Case cases[] = {
      {"12 V at -500 mA is 6000 mW; 2000 mAh at -1000 mA lasts 120 min, shown 114",
       {12000, -500, 11000, -1000, 2000},
       {"12000", "-500", "6000", "228", "11000", "-1000", "11000", "114"}},
      {"charging and resting currents give no run time",
       {12500, 1500, 12400, 0, 3000},
       {"12500", "1500", "18750", "0", "12400", "0", "0", "0"}},
      {"-7 mA with 100 mAh: 6000 / 7 = 857, shown 814; watt truncates toward zero",
       {999, -1, 12000, -7, 100},
       {"999", "-1", "0", "5700", "12000", "-7", "84", "814"}},
      {"all zero", {0, 0, 0, 0, 0}, {"0", "0", "0", "0", "0", "0", "0", "0"}},
      {"largest readings",
       {65535, -32768, 65535, 32767, 65535},
       {"65535", "-32768", "2147450", "113", "65535", "32767", "2147385", "0"}},
  };
  // A single window serves every case, so each case also checks that nothing carries over from the
  // one before.
  CWiz window;
  for (const Case& c : cases) {
    // The window keeps the pointer; c.data lives in the cases array for the whole loop.
    window.SetData(&c.data);
    window.RefreshPowerWiz();
    EXPECT_EQ(EditTexts(window), c.texts) << c.name;
  }
}

TEST(PowerWizWindowTest, FollowsTheDataOnEveryRefreshWhileHidden) {
  formats::PowerWizData data{12000, -500, 11000, -1000, 2000};
  CWiz window;
  EXPECT_FALSE(window.isVisible());
  // Only the pointer is handed over, so later changes to data show up at the next refresh without
  // another SetData.
  window.SetData(&data);
  window.RefreshPowerWiz();
  EXPECT_EQ(window.Edit(118)->text(), "12000");

  // The main window refills the same data each tick; nothing is kept from the tick before.
  data = {11800, -400, 11700, 0, 1000};
  window.RefreshPowerWiz();
  // 11800 × 400 / 1000 = 4720, and 1000 × 60 / 400 = 150, × 95 / 100 = 142. The D3 current of 0
  // gives 0 for both watt and run time.
  EXPECT_EQ(EditTexts(window),
            (std::array<std::string, 8>{"11800", "-400", "4720", "142", "11700", "0", "0", "0"}));
  EXPECT_FALSE(window.isVisible());  // refreshing never shows it
}

TEST(PowerWizWindowTest, TemplateWindowTopmostCentredWithReadOnlyCentredEdits) {
  // A fixed 1600 x 1000 screen makes the centred position computable: (1600 − width) / 2.
  const gui::ScopedScreenSize screen(QSize(1600, 1000));
  CWiz window;
  EXPECT_EQ(window.windowTitle(), "Power Wiz");
  EXPECT_EQ(window.parentWidget(), nullptr);
  EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowCloseButtonHint));
  // The size is given in template units and converted through the window's own units.
  EXPECT_EQ(window.size(), QSize(window.units().ToPixelsX(148), window.units().ToPixelsY(169)));
  EXPECT_EQ(window.pos(), QPoint((1600 - window.width()) / 2, (1000 - window.height()) / 2));
  for (int id : {118, 119, 120, 121, 123, 124, 125, 126}) {
    const QLineEdit* edit = window.Edit(id);
    ASSERT_NE(edit, nullptr) << id;
    EXPECT_TRUE(edit->isReadOnly()) << id;
    EXPECT_TRUE(edit->alignment().testFlag(Qt::AlignHCenter)) << id;
    EXPECT_EQ(edit->geometry(), window.TemplateRect(id)) << id;
  }
  // Both run-time edits sit at x 80, 40 × 12 units; they differ only in y, 63 for S3 and 144 for
  // D3.
  EXPECT_EQ(window.TemplateRect(121), window.units().ToPixels(80, 63, 40, 12));
  EXPECT_EQ(window.TemplateRect(126), window.units().ToPixels(80, 144, 40, 12));
}

TEST(PowerWizWindowTest, RunTimeLabelsCarryTheBlueToolTip) {
  CWiz window;
  const gui::ToolTipControl& tips = window.toolTip();
  EXPECT_TRUE(tips.IsActive());
  EXPECT_EQ(tips.TipTextColor(), QColor(0, 0, 255));
  EXPECT_EQ(tips.DelayTime(), 300);
  // Ids 117 and 122 are the two run-time labels; the tip belongs to the labels, not to edit 121.
  for (int id : {117, 122}) {
    ASSERT_NE(window.Label(id), nullptr) << id;
    EXPECT_EQ(window.Label(id)->text(), "Run Time To Empty") << id;
    EXPECT_EQ(tips.Text(window.Label(id)), "Remain Capacity / Current * 60") << id;
  }
  EXPECT_TRUE(tips.Text(window.Edit(121)).isEmpty());
}

TEST(PowerWizWindowTest, CloseBoxEscapeAndEnterOnlyHide) {
  formats::PowerWizData data{12000, -500, 11000, -1000, 2000};
  // A QPointer becomes null if the window is deleted, so the checks after settle would catch
  // delete-on-close.
  QPointer<CWiz> window = new CWiz;
  window->SetData(&data);
  // A window deleted on close would be gone once deferred deletions have run.
  const auto settle = [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); };
  const auto showWindow = [&] {
    window->show();
    return QTest::qWaitForWindowExposed(window);
  };

  ASSERT_TRUE(showWindow());
  window->close();  // the close box
  settle();
  ASSERT_FALSE(window.isNull());
  EXPECT_FALSE(window->isVisible());

  for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
    ASSERT_TRUE(showWindow()) << key;
    // The key goes to an edit with focus inside the window, as a user's key press would.
    QTest::keyClick(window->Edit(119), key);
    settle();
    ASSERT_FALSE(window.isNull()) << key;
    EXPECT_FALSE(window->isVisible()) << key;
  }

  // Still alive and still refreshed after all that.
  data.s3Voltage = 11000;
  window->RefreshPowerWiz();
  EXPECT_EQ(window->Edit(118)->text(), "11000");
  // The window has no parent, so the test deletes it itself.
  delete window;
}

}  // namespace
}  // namespace powerwiz
