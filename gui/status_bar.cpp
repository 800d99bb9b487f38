/*
 * Lays out a bar of label panes along the bottom of its window. The bar watches the window's
 * resize events and refits itself, placing each pane left to right at its own width. An optional
 * machine label lives on the window itself, right-aligned in a band of the bar's height just above
 * it, and follows the bar's font.
 */
#include "gui/status_bar.h"

#include <QEvent>
#include <QFontMetrics>

namespace gui {

StatusBar::StatusBar(QWidget* window) : QFrame(window) {
  setObjectName(QStringLiteral("statusBar"));
  setFrameStyle(QFrame::NoFrame);
  setAutoFillBackground(true);
  if (window != nullptr) window->installEventFilter(this);
}

void StatusBar::SetIndicators(const std::vector<int>& ids) {
  // The old labels are deleted, not reused. The new ones start at width 0 and take no room until
  // SetPaneInfo gives them a width.
  for (Pane& pane : panes_) delete pane.label;
  panes_.clear();
  for (int id : ids) {
    auto* label = new QLabel(this);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setObjectName(QString::number(id));
    label->show();
    panes_.push_back({id, 0, label});
  }
  LayOutPanes();
}

void StatusBar::SetPaneInfo(int index, int id, int width) {
  // Out-of-range indexes are ignored here, as in the other pane accessors, which then return 0 or
  // an empty text.
  if (index < 0 || index >= PaneCount()) return;
  panes_[index].id = id;
  panes_[index].width = width;
  panes_[index].label->setObjectName(QString::number(id));
  LayOutPanes();
}

int StatusBar::PaneId(int index) const {
  return index >= 0 && index < PaneCount() ? panes_[index].id : 0;
}

int StatusBar::PaneWidth(int index) const {
  return index >= 0 && index < PaneCount() ? panes_[index].width : 0;
}

void StatusBar::SetPaneText(int index, const QString& text) {
  if (index >= 0 && index < PaneCount()) panes_[index].label->setText(text);
}

QString StatusBar::PaneText(int index) const {
  return index >= 0 && index < PaneCount() ? panes_[index].label->text() : QString();
}

void StatusBar::SetMachineText(const QString& text) {
  if (machine_ == nullptr) {
    // On the window, in the free band just above the bar: the panes keep their whole widths.
    machine_ = new QLabel(parentWidget() != nullptr ? parentWidget() : this);
    machine_->setObjectName(QStringLiteral("machine"));
    machine_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette palette = machine_->palette();
    palette.setColor(QPalette::WindowText, QColor(96, 96, 96));
    machine_->setPalette(palette);
  }
  machine_->setText(text);
  machine_->setFont(font());
  machine_->show();
  Reposition();
}

QString StatusBar::MachineText() const {
  return machine_ != nullptr ? machine_->text() : QString();
}

void StatusBar::SetBarFont(const QFont& font) {
  setFont(font);
  Reposition();
}

void StatusBar::Reposition() {
  QWidget* window = parentWidget();
  if (window == nullptr) return;
  // For example, a font 16 pixels high gives a 24-pixel bar, which in an 800 by 600 window lies at
  // y 576. A machine text 100 pixels wide gets a 108-pixel label at x 688, y 552.
  const int height = QFontMetrics(font()).height() + 8;
  setGeometry(0, window->height() - height, window->width(), height);
  LayOutPanes();
  raise();
  if (machine_ != nullptr && machine_->parentWidget() == window) {
    machine_->setFont(font());
    const int textWidth = QFontMetrics(font()).horizontalAdvance(machine_->text()) + 8;
    machine_->setGeometry(window->width() - textWidth - 4, y() - height, textWidth, height);
    machine_->raise();
  }
}

void StatusBar::LayOutPanes() {
  int x = 0;
  for (const Pane& pane : panes_) {
    // Panes sit 2 pixels below the bar's top. Widths 100 and 50 put them at x 0 and x 100, and any
    // width past the bar's edge is clipped.
    pane.label->setGeometry(x, 2, pane.width, height() - 2);
    x += pane.width;
  }
}

bool StatusBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) Reposition();
  return QFrame::eventFilter(watched, event);
}

}  // namespace gui
