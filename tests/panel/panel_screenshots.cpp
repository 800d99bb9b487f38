// Renders both panels on live data and every pop-up they raise to PNG files, for review and for
// the documentation: panel_screenshots [folder] (default /tmp/panel-shots).
#include "tests/panel/live_panels.h"
#include "tests/support/vnbctl.h"

#include "gui/picture.h"
#include "gui/prompt_recorder.h"
#include "gui/screen.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPainter>
#include <QTest>

#include <cstdio>

namespace {

// Set once in main to an absolute path before any Save; each picture is written as
// folder/name.png.
QString folder;

bool Save(const QImage& image, const QString& name) {
  const QString path = folder + "/" + name + ".png";
  const bool saved = image.save(path);
  // Printing the outcome per file lets a run show which pictures failed while the rest are still
  // attempted.
  std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(path));
  return saved;
}

// A message box as the user sees it: its caption in a title strip above the box itself.
QImage RenderBox(const gui::PromptRecorder::Prompt& prompt) {
  QMessageBox box;
  // Only kStop gets the critical icon; every other icon value renders with none.
  box.setIcon(prompt.icon == gui::BoxIcon::kStop ? QMessageBox::Critical : QMessageBox::NoIcon);
  box.setWindowTitle(prompt.caption);
  box.setText(prompt.text);
  box.setTextFormat(Qt::PlainText);
  box.setStandardButtons(QMessageBox::Ok);
  box.show();
  // Lets the shown box lay itself out and paint before it is grabbed.
  QApplication::processEvents();
  const QPixmap body = box.grab();
  const QFontMetrics metrics(box.font());
  // The strip is the font height plus 10 px; the width is the box's width or the caption's advance
  // plus 80 px, whichever is larger. For example, a 150 px box with a 200 px caption gives 280 px.
  const int titleHeight = metrics.height() + 10;
  const int width = std::max(body.width(), metrics.horizontalAdvance(prompt.caption) + 80);
  QImage image(width, body.height() + titleHeight, QImage::Format_RGB32);
  image.fill(box.palette().color(QPalette::Window));
  QPainter painter(&image);
  painter.fillRect(0, 0, width, titleHeight, QColor(0x2b, 0x57, 0x9a));
  painter.setPen(Qt::white);
  painter.setFont(box.font());
  painter.drawText(QRect(8, 0, width - 16, titleHeight), Qt::AlignVCenter | Qt::AlignLeft,
                   prompt.caption);
  painter.drawPixmap(0, titleHeight, body);
  painter.setPen(Qt::gray);
  // Drawn at width - 1 and height - 1 so the one-pixel border stays inside the image.
  painter.drawRect(0, 0, width - 1, image.height() - 1);
  return image;
}

// Each picture control is clicked by id, and exactly one message must be recorded for it. Any
// other count returns false at once and skips the remaining pictures.
bool ShowPopups(app::CBat& panel, gui::PromptRecorder& prompts) {
  const struct {
    int id;
    const char* name;
  } pictures[] = {{1045, "manufacture-name"},
                  {1048, "device-chemistry"},
                  {1047, "status"},
                  {1046, "mode"},
                  {1049, "life-cap"}};
  bool ok = true;
  for (const auto& picture : pictures) {
    // Cleared so that the count covers only this click.
    prompts.Clear();
    QTest::mouseClick(panel.PictureControl(picture.id), Qt::LeftButton);
    if (prompts.messages().size() != 1) return false;
    const QString name = QStringLiteral("panel-popup-") + picture.name;
    // Save runs before the && so a failure does not stop later pictures from being written.
    ok = Save(RenderBox(prompts.messages()[0]), name) && ok;
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  // Must be set before QApplication is constructed, because the platform is chosen then.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  QApplication::setApplicationName("Packwatch");
  folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/panel-shots");
  folder = QDir(folder).absolutePath();  // the helper changes the current folder
  QDir().mkpath(folder);

  // All pictures are taken against a 1680 x 1050 screen for the whole run.
  gui::ScopedScreenSize screen(QSize(1680, 1050));
  gui::PromptRecorder prompts;
  // Prompts raised by the panels are recorded here instead of appearing as real dialogs.
  gui::ScopedPrompts scopedPrompts(prompts);
  bool ok = true;
  {
    panel_test::LivePanels live;
    std::string error = live.Start("window-wmi");
    // A non-empty error means Start failed; both refreshes must also succeed before any picture is
    // taken.
    if (!error.empty() || !live.RefreshOnce() || !live.RefreshOnce()) {
      std::fprintf(stderr, "default profile: %s\n", error.c_str());
      return 1;
    }
    ok = Save(live.window().grab().toImage(), "panel-two-batteries") && ok;
    ok = Save(live.panel(0).grab().toImage(), "panel-battery-1") && ok;
    ok = ShowPopups(live.panel(0), prompts) && ok;

    // Battery 2 is removed from the virtual notebook; the next refresh makes panel 1 show its
    // empty state.
    testing_support::RunVnbctl({"battery", "2", "remove"});
    live.RefreshOnce();
    ok = Save(live.panel(1).grab().toImage(), "panel-no-battery") && ok;

    // The same LivePanels is started again on the I2C profile.
    error = live.Start("i2c");
    if (!error.empty() || !live.RefreshOnce()) {
      std::fprintf(stderr, "i2c profile: %s\n", error.c_str());
      return 1;
    }
    ok = Save(live.panel(0).grab().toImage(), "panel-i2c") && ok;
    // The names are "NA" over I2C: the information box becomes the error box.
    prompts.Clear();
    QTest::mouseClick(live.panel(0).PictureControl(1045), Qt::LeftButton);
    // Exactly one prompt must come from the click; any other count marks the run as failed.
    if (prompts.messages().size() == 1) {
      ok = Save(RenderBox(prompts.messages()[0]), "panel-popup-error") && ok;
    } else {
      ok = false;
    }
  }
  // Zero only when every picture was written and every popup appeared.
  return ok ? 0 : 1;
}
