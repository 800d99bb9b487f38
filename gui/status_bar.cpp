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
    machine_ = new QLabel(this);
    machine_->setObjectName(QStringLiteral("machine"));
    machine_->setAlignment(Qt::AlignCenter);
    machine_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    QPalette palette = machine_->palette();
    palette.setColor(QPalette::WindowText, QColor(96, 96, 96));
    machine_->setPalette(palette);
  }
  machine_->setText(text);
  machine_->show();
  LayOutPanes();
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
  const int height = QFontMetrics(font()).height() + 8;
  setGeometry(0, window->height() - height, window->width(), height);
  LayOutPanes();
  raise();
}

void StatusBar::LayOutPanes() {
  // The machine's text keeps its own room at the right; the panes share the rest in their
  // proportions (their widths as set stay what PaneWidth() reports).
  int machineWidth = 0;
  if (machine_ != nullptr) {
    machineWidth = QFontMetrics(font()).horizontalAdvance(machine_->text()) + 12;
    machine_->setGeometry(width() - machineWidth, 2, machineWidth, height() - 2);
  }
  int total = 0;
  for (const Pane& pane : panes_) total += pane.width;
  const int room = width() - machineWidth;
  const double scale = machineWidth > 0 && total > room && total > 0 ? double(room) / total : 1.0;
  int x = 0;
  for (const Pane& pane : panes_) {
    const int paneWidth = static_cast<int>(pane.width * scale);
    pane.label->setGeometry(x, 2, paneWidth, height() - 2);
    x += paneWidth;
  }
}

bool StatusBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) Reposition();
  return QFrame::eventFilter(watched, event);
}

}  // namespace gui
