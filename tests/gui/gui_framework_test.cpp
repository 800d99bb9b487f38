// The window framework: dialog units, controls by id, the key filter chain, the queue to the
// user-interface thread, the status bar, prompts, artwork and termination signals.
#include "gui/artwork.h"
#include "gui/cached_panel_style.h"
#include "gui/dialog_units.h"
#include "gui/picture.h"
#include "gui/prompt_recorder.h"
#include "gui/status_bar.h"
#include "gui/template_dialog.h"
#include "gui/termination_signals.h"
#include "gui/tool_tips.h"
#include "gui/ui_queue.h"
#include "resources/templates/dialog_templates.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QTest>

#include <csignal>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// Expected pixels for a base of 6 by 13: x is units*6/4 and y is units*13/8, with halves rounded
// up. So 1 unit gives 1.5 -> 2 in x, and 4 units give 6.5 -> 7 in y.
struct UnitsCase {
  int units;
  int expectedX;  // base width 6
  int expectedY;  // base height 13
};

TEST(DialogUnitsTest, RoundsToTheNearestPixelLikeTheDialogManager) {
  const gui::DialogUnits units(6, 13);
  for (const UnitsCase& c : {UnitsCase{0, 0, 0}, UnitsCase{1, 2, 2}, UnitsCase{4, 6, 7},
                             UnitsCase{5, 8, 8}, UnitsCase{16, 24, 26}, UnitsCase{411, 617, 668}}) {
    EXPECT_EQ(units.ToPixelsX(c.units), c.expectedX) << c.units;
    EXPECT_EQ(units.ToPixelsY(c.units), c.expectedY) << c.units;
  }
  // Position and size are mapped each on its own.
  EXPECT_EQ(units.ToPixels(5, 5, 5, 5), QRect(8, 8, 8, 8));
}

TEST(DialogUnitsTest, ShellDialogFontIsMeasuredFromLiberationSans) {
  // The shell dialog face is resolved to Liberation Sans at the same point size; the base units
  // measured from it are only bounded from below.
  const QFont font = gui::DialogFont("MS Shell Dlg", 8);
  EXPECT_EQ(font.family(), QStringLiteral("Liberation Sans"));
  EXPECT_EQ(font.pointSize(), 8);
  const gui::DialogUnits units(font);
  EXPECT_GT(units.baseX(), 3);
  EXPECT_GT(units.baseY(), 8);
}

// Positions and sizes are in dialog units; kInner is the child dialog that the key test places
// inside the outer frame.
constexpr gui::ControlTemplate kInnerControls[] = {
    {.id = 10, .kind = gui::ControlKind::kEdit, .x = 2, .y = 2, .width = 40, .height = 12},
};
constexpr gui::DialogTemplate kInner = {
    .id = 2, .width = 60, .height = 20, .style = gui::kChildStyle, .controls = kInnerControls};
// Control 22 is hidden, notifies clicks and carries bitmap 135; the label sets no id.
constexpr gui::ControlTemplate kOuterControls[] = {
    {.id = 20, .kind = gui::ControlKind::kFrame, .x = 0, .y = 0, .width = 80, .height = 30},
    {.id = 21,
     .kind = gui::ControlKind::kEdit,
     .x = 0,
     .y = 40,
     .width = 40,
     .height = 12,
     .flags = gui::kDisabled},
    {.id = 22,
     .kind = gui::ControlKind::kPicture,
     .x = 50,
     .y = 40,
     .width = 10,
     .height = 10,
     .flags = gui::kNotify | gui::kHidden,
     .bitmap = 135},
    {.kind = gui::ControlKind::kLabel, .x = 0, .y = 60, .width = 30, .height = 8, .text = "Static"},
};
constexpr gui::DialogTemplate kOuter = {
    .id = 1, .caption = "Outer", .width = 100, .height = 80, .controls = kOuterControls};

// Records which filter saw which key; consumes the keys it was told to.
class FilteringDialog : public gui::TemplateDialog {
 public:
  // seen is held by reference, so the vector must outlive the dialog; both dialogs in a test share
  // one vector, which records the order in which the filters ran.
  FilteringDialog(const gui::DialogTemplate& t, QWidget* parent, std::string name,
                  std::vector<std::string>& seen, std::set<int> consumed)
      : gui::TemplateDialog(t, parent),
        name_(std::move(name)),
        seen_(seen),
        consumed_(std::move(consumed)) {}

 protected:
  // Records every key this filter sees, and returns true, consuming the key, only for keys in
  // consumed_.
  bool PreTranslateKey(QKeyEvent* event, QWidget*) override {
    seen_.push_back(name_ + ":" + QKeySequence(event->key()).toString().toStdString());
    return consumed_.count(event->key()) > 0;
  }

 private:
  std::string name_;
  std::vector<std::string>& seen_;
  std::set<int> consumed_;
};

TEST(TemplateDialogTest, BuildsEveryControlByIdWithItsFlags) {
  std::vector<std::string> seen;
  FilteringDialog outer(kOuter, nullptr, "outer", seen, {});
  EXPECT_EQ(outer.windowTitle(), QStringLiteral("Outer"));
  ASSERT_NE(outer.Frame(20), nullptr);
  // Controls are named after their id in decimal, which is what findChild looks up here.
  EXPECT_EQ(outer.findChild<QLineEdit*>(QStringLiteral("21")), outer.Edit(21));
  EXPECT_FALSE(outer.Edit(21)->isEnabled());
  EXPECT_TRUE(outer.PictureControl(22)->isHidden());
  EXPECT_EQ(outer.PictureControl(22)->bitmapId(), 135);
  EXPECT_EQ(outer.Control(99), nullptr);
  EXPECT_EQ(outer.Edit(20), nullptr) << "a frame is not an edit";
  // Each control is placed at its template rectangle converted to pixels, and the dialog gets its
  // template size converted the same way.
  EXPECT_EQ(outer.Edit(21)->geometry(), outer.TemplateRect(21));
  EXPECT_EQ(outer.size(), QSize(outer.units().ToPixelsX(100), outer.units().ToPixelsY(80)));
}

TEST(TemplateDialogTest, KeysPassTheInnerFilterThenTheOuterOnesOnce) {
  std::vector<std::string> seen;
  FilteringDialog outer(kOuter, nullptr, "outer", seen, {Qt::Key_B});
  // The inner dialog sits in the outer one's frame, so keys typed in its edit pass the inner
  // filter first.
  FilteringDialog inner(kInner, outer.Frame(20), "inner", seen, {Qt::Key_A});
  outer.show();
  QLineEdit* edit = inner.Edit(10);
  edit->setFocus();

  // A is consumed by the inner filter and never reaches the outer one. B passes the inner filter
  // and is consumed by the outer. C passes both and reaches the edit as a lowercase c.
  QTest::keyClick(edit, Qt::Key_A);
  QTest::keyClick(edit, Qt::Key_B);
  QTest::keyClick(edit, Qt::Key_C);
  EXPECT_EQ(seen,
            (std::vector<std::string>{"inner:A", "inner:B", "outer:B", "inner:C", "outer:C"}));
  EXPECT_EQ(edit->text(), QStringLiteral("c")) << "only the key nobody consumed reached the edit";
}

TEST(ShowTextTest, LeavesAControlThatShowsTheTextAlone) {
  QWidget window;
  auto* edit = new QLineEdit(QStringLiteral("12.5"), &window);
  auto* label = new QLabel(QStringLiteral("mA"), &window);
  auto* button = new QPushButton(QStringLiteral("Set"), &window);
  // Setting an edit's text moves its cursor to the end: an unchanged text must not.
  edit->setCursorPosition(1);
  // ShowText returns whether it changed the text; an equal text is not set again, so the cursor
  // stays at 1.
  EXPECT_FALSE(gui::ShowText(edit, QStringLiteral("12.5")));
  EXPECT_EQ(edit->cursorPosition(), 1);
  EXPECT_TRUE(gui::ShowText(edit, QStringLiteral("12.6")));
  EXPECT_EQ(edit->text(), QStringLiteral("12.6"));
  EXPECT_FALSE(gui::ShowText(label, QStringLiteral("mA")));
  EXPECT_TRUE(gui::ShowText(label, QStringLiteral("mV")));
  EXPECT_EQ(label->text(), QStringLiteral("mV"));
  EXPECT_TRUE(gui::ShowText(button, QStringLiteral("Reset")));
  EXPECT_EQ(button->text(), QStringLiteral("Reset"));
  // A plain widget has no text to show, and a null control is accepted; both return false.
  EXPECT_FALSE(gui::ShowText(&window, QStringLiteral("x")));
  EXPECT_FALSE(gui::ShowText(nullptr, QStringLiteral("x")));
}

// A one-line caption a little too wide for its rectangle is squeezed until it fits; one that would
// need more than a slight squeeze, and a wrapping one, keep the window's font.
TEST(CondenseToFitTest, SqueezesACaptionSlightlyTooWideAndLeavesTheRest) {
  QWidget window;
  window.setFont(gui::DialogFont("MS Shell Dlg", 8));
  const QString caption = QStringLiteral("EC Revision:");
  const int natural = QFontMetrics(window.font()).horizontalAdvance(caption);
  struct Case {
    const char* name;
    int width;
    bool wrap;
    bool squeezed;
  };
  // At natural+2 the caption already fits; at 95 percent it needs a slight squeeze; at 70 percent
  // it needs too much; and a wrapping label is left alone.
  for (const Case& c : {Case{"fits", natural + 2, false, false},
                        Case{"a little too wide", natural * 95 / 100, false, true},
                        Case{"far too wide", natural * 70 / 100, false, false},
                        Case{"wraps", natural * 95 / 100, true, false}}) {
    // Each label is owned by window and is freed with it.
    auto* label = new QLabel(caption, &window);
    label->setWordWrap(c.wrap);
    label->setGeometry(0, 0, c.width, 20);
    gui::CondenseToFit(label);
    // A squeeze shows up as a changed stretch factor, while the point size stays the window's.
    EXPECT_EQ(label->font().stretch() != window.font().stretch(), c.squeezed) << c.name;
    if (c.squeezed) {
      EXPECT_LE(label->fontMetrics().horizontalAdvance(caption), c.width) << c.name;
      EXPECT_EQ(label->font().pointSize(), window.font().pointSize()) << c.name;
    }
  }
}

// An edit drawn with its frame from the cache looks exactly as one drawn by the style itself,
// in every state and after its colours change.
TEST(CachedPanelStyleTest, EditsLookAsTheStyleDrawsThem) {
  struct Case {
    const char* name;
    bool enabled;
    bool readOnly;
    QColor base;
  };
  // The last case returns to white after yellow, so a frame cached for the yellow base must not be
  // reused.
  const Case cases[] = {{"editable", true, false, Qt::white},
                        {"read-only", true, true, Qt::white},
                        {"disabled", false, false, Qt::white},
                        {"yellow base", true, true, QColor(255, 255, 160)},
                        {"white again", true, true, Qt::white}};
  QWidget window;
  auto* plain = new QLineEdit(QStringLiteral("4000"), &window);
  auto* cached = new QLineEdit(QStringLiteral("4000"), &window);
  cached->setStyle(gui::CachedPanelStyle::Instance());
  // Both edits get the same geometry, so their grabbed images can be compared pixel by pixel.
  for (QLineEdit* edit : {plain, cached}) edit->setGeometry(0, 0, 61, 21);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (QLineEdit* edit : {plain, cached}) {
      edit->setEnabled(c.enabled);
      edit->setReadOnly(c.readOnly);
      QPalette palette = edit->palette();
      palette.setColor(QPalette::Base, c.base);
      edit->setPalette(palette);
    }
    // Each grab reflects the state and palette just set on both edits.
    const QImage expected = plain->grab().toImage();
    const QImage shown = cached->grab().toImage();
    ASSERT_EQ(shown.size(), expected.size());
    int differing = 0;
    for (int y = 0; y < shown.height(); ++y) {
      for (int x = 0; x < shown.width(); ++x) {
        const QColor a = shown.pixelColor(x, y);
        const QColor b = expected.pixelColor(x, y);
        // Antialiased corners blended through the cache may round one step apart.
        const bool near = std::abs(a.red() - b.red()) <= 1 &&
                          std::abs(a.green() - b.green()) <= 1 &&
                          std::abs(a.blue() - b.blue()) <= 1;
        if (!near) ++differing;
      }
    }
    // Every pixel must be within one step per channel of the style's own drawing.
    EXPECT_EQ(differing, 0);
  }
}

TEST(PictureTest, ReportsClicksOnlyWhenAskedTo) {
  gui::Picture quiet;
  gui::Picture notifying;
  // Only a picture with notify on emits clicked; the quiet one swallows the click.
  notifying.SetNotify(true);
  int quietClicks = 0;
  int clicks = 0;
  QObject::connect(&quiet, &gui::Picture::clicked, [&] { ++quietClicks; });
  QObject::connect(&notifying, &gui::Picture::clicked, [&] { ++clicks; });
  quiet.resize(20, 20);
  notifying.resize(20, 20);
  QTest::mouseClick(&quiet, Qt::LeftButton);
  QTest::mouseClick(&notifying, Qt::LeftButton);
  EXPECT_EQ(quietClicks, 0);
  EXPECT_EQ(clicks, 1);
  // SetBitmap resizes the picture to the requested image size.
  notifying.SetBitmap(135, QSize(25, 25));
  EXPECT_EQ(notifying.size(), QSize(25, 25)) << "a picture takes the size of its image";
}

TEST(ArtworkTest, EveryPictureOfEveryTemplateHasArtwork) {
  EXPECT_TRUE(gui::HasBitmap(128)) << "the icon";
  for (const gui::DialogTemplate* t : {&resources::MainWindowTemplate()}) {
    for (const gui::ControlTemplate& control : t->controls) {
      // Bitmap 0 means the control has no artwork; every other id must load at 32 by 32.
      if (control.bitmap == 0) continue;
      EXPECT_FALSE(gui::LoadBitmap(control.bitmap, QSize(32, 32)).isNull())
          << "template " << t->id << " control " << control.id << " bitmap " << control.bitmap;
    }
  }
  // An unknown bitmap id yields a null image.
  EXPECT_TRUE(gui::LoadBitmap(99999, QSize(8, 8)).isNull());
}

TEST(UiQueueTest, RunsPostedWorkOnTheUserInterfaceThreadInOrder) {
  gui::UiQueue queue;
  std::vector<int> order;
  std::vector<bool> onUiThread;
  // The posts come from a thread other than the user-interface thread; the work runs only when
  // this thread processes events, which qWaitFor does.
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i) {
      queue.Post([&, i] {
        order.push_back(i);
        onUiThread.push_back(QThread::currentThread() == qApp->thread());
      });
    }
  });
  // Joining first means all three posts are queued before any of them runs.
  worker.join();
  ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == 3; }, 2000));
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(onUiThread, (std::vector<bool>{true, true, true}));
}

TEST(UiQueueTest, PostAndWaitReturnsAfterTheWorkOrAtClose) {
  gui::UiQueue queue;
  bool ran = false;
  bool answered = false;
  std::thread worker([&] { answered = queue.PostAndWait([&] { ran = true; }); });
  // The worker stays blocked until its work runs, and that needs this thread to process events, so
  // the wait must come before join.
  ASSERT_TRUE(QTest::qWaitFor([&] { return ran; }, 2000));
  worker.join();
  EXPECT_TRUE(answered);

  // A waiter whose work never gets to run (the user-interface thread is busy shutting down)
  // is released by Close.
  bool released = false;
  bool result = true;
  std::thread blocked([&] {
    result = queue.PostAndWait([] {});
    released = true;
  });
  // Without processing events here, which would run the waiter's work.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Polls Waiting() with sleeps instead of processing events, so the posted work stays queued and
  // only Close can release the waiter; gives up after ten seconds.
  while (queue.Waiting() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Read before Close, which releases the waiter. The assertion comes after join, because
  // returning with a joinable thread would end the program.
  const bool waited = queue.Waiting() == 1;
  queue.Close();
  blocked.join();
  ASSERT_TRUE(waited) << "the waiter never blocked";
  EXPECT_TRUE(released);
  // A waiter released by Close gets false.
  EXPECT_FALSE(result);
  // ran is still true from the first part; work posted after Close does not run, so it stays true.
  queue.Post([&] { ran = false; });
  QCoreApplication::processEvents();
  EXPECT_TRUE(ran) << "nothing runs once closed";
}

TEST(StatusBarTest, PanesKeepTheirIdsWidthsAndTextsAtTheBottom) {
  QWidget window;
  window.resize(400, 300);
  gui::StatusBar bar(&window);
  // SetIndicators gives the pane ids; SetPaneInfo then sets each pane's id and width by index.
  bar.SetIndicators({101, 102});
  bar.SetPaneInfo(0, 101, 60);
  bar.SetPaneInfo(1, 102, 140);
  bar.SetPaneText(1, QStringLiteral("PASS"));
  bar.Reposition();
  EXPECT_EQ(bar.PaneCount(), 2);
  EXPECT_EQ(bar.PaneId(1), 102);
  EXPECT_EQ(bar.PaneWidth(1), 140);
  EXPECT_EQ(bar.PaneText(1), QStringLiteral("PASS"));
  // An index past the last pane gives an empty text.
  EXPECT_EQ(bar.PaneText(5), QString());
  // Reposition puts the bar at the window's bottom edge, where bottom() is height - 1.
  EXPECT_EQ(bar.geometry().bottom(), window.height() - 1);
  window.show();
  window.resize(500, 320);
  // Once shown, the bar moves and widens with each resize: 320 - 1 = 319.
  EXPECT_EQ(bar.geometry().bottom(), 319) << "follows its window";
  EXPECT_EQ(bar.width(), 500);
}

TEST(ToolTipControlTest, OneTextPerControlAndQtsOwnTipSuppressed) {
  QWidget control;
  gui::ToolTipControl tips;
  tips.AddTool(&control, QStringLiteral("first"));
  // A second AddTool for the same control replaces its text rather than adding another.
  tips.AddTool(&control, QStringLiteral("Save LOG"));
  tips.SetTipTextColor(QColor(0, 0, 255));
  tips.SetDelayTime(300);
  EXPECT_EQ(tips.Text(&control), QStringLiteral("Save LOG"));
  EXPECT_EQ(tips.DelayTime(), 300);
  QHelpEvent help(QEvent::ToolTip, QPoint(1, 1), QPoint(1, 1));
  // The filter takes the tool-tip event, so Qt's own tip for the widget is not shown.
  EXPECT_TRUE(tips.eventFilter(&control, &help)) << "the control's tip comes from the control";
}

TEST(PromptRecorderTest, NotesBoxesAndAnswersSaveDialogsInTurn) {
  gui::PromptRecorder recorder;
  // While scope lives, gui::Prompts() goes to recorder instead of real dialogs.
  gui::ScopedPrompts scope(recorder);
  recorder.AnswerNextSave(QStringLiteral("/tmp/a.log"));
  gui::ShowInvalidArgumentError(nullptr);
  EXPECT_EQ(gui::Prompts().SaveFileName(nullptr, "p", ".log(*.log)", ""),
            QStringLiteral("/tmp/a.log"));
  // Only one answer was queued, so the second save dialog comes back cancelled.
  EXPECT_EQ(gui::Prompts().SaveFileName(nullptr, "p", ".log(*.log)", ""), std::nullopt);
  ASSERT_EQ(recorder.messages().size(), 1u);
  EXPECT_EQ(recorder.messages()[0].text, QStringLiteral("The parameter is incorrect."));
  EXPECT_EQ(recorder.messages()[0].icon, gui::BoxIcon::kStop);
  EXPECT_EQ(recorder.messages()[0].caption, QStringLiteral("Packwatch"));
  // Three prompts were made: the message box and both save dialogs; messages() holds only the box.
  EXPECT_EQ(recorder.prompts().size(), 3u);
}

TEST(TerminationSignalsTest, SigtermBecomesACloseRequest) {
  gui::TerminationSignals termination;
  int requests = 0;
  QObject::connect(&termination, &gui::TerminationSignals::requested, [&] { ++requests; });
  EXPECT_FALSE(termination.wasRequested());
  // wasRequested turns true at once, but requested is delivered only when events are processed,
  // which qWaitFor does.
  std::raise(SIGTERM);
  EXPECT_TRUE(termination.wasRequested()) << "known at once, before the event loop runs";
  ASSERT_TRUE(QTest::qWaitFor([&] { return requests == 1; }, 2000));
}

}  // namespace
