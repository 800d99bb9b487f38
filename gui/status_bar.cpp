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
    machine_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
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
  int x = 0;
  for (const Pane& pane : panes_) {
    pane.label->setGeometry(x, 2, pane.width, height() - 2);
    x += pane.width;
  }
  if (machine_ != nullptr) {
    const int width = QFontMetrics(font()).horizontalAdvance(machine_->text()) + 8;
    machine_->setGeometry(this->width() - width - 4, 2, width, height() - 2);
    machine_->raise();
  }
}

bool StatusBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) Reposition();
  return QFrame::eventFilter(watched, event);
}

}  // namespace gui
