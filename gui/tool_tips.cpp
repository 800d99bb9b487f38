/*
 * Shows delayed tooltips for registered widgets. AddTool records a text and installs this object
 * as the widget's event filter. Enter starts a single-shot timer with the widget as pending, and
 * Leave or a mouse press cancels it. On timeout the text is shown at the cursor inside a coloured
 * span. Nothing is shown until Activate(true) is called.
 */
#include "gui/tool_tips.h"

#include <QCursor>
#include <QEvent>
#include <QToolTip>
#include <QWidget>

namespace gui {

ToolTipControl::ToolTipControl(QObject* parent) : QObject(parent) {
  timer_.setSingleShot(true);
  // 500 ms is the delay until SetDelayTime changes it.
  timer_.setInterval(500);
  connect(&timer_, &QTimer::timeout, this, &ToolTipControl::ShowPending);
}

void ToolTipControl::AddTool(QWidget* control, const QString& text) {
  if (control == nullptr) return;
  if (texts_.find(control) == texts_.end()) {
    control->installEventFilter(this);
    // Drops the entry when the widget is destroyed, so the map keeps no key for a dead widget. The
    // connection is made only on the first registration, so repeated calls add no second
    // connection.
    connect(control, &QObject::destroyed, this, [this, control] { texts_.erase(control); });
  }
  texts_[control] = text;
}

QString ToolTipControl::Text(const QWidget* control) const {
  auto found = texts_.find(control);
  return found == texts_.end() ? QString() : found->second;
}

bool ToolTipControl::eventFilter(QObject* watched, QEvent* event) {
  auto* control = qobject_cast<QWidget*>(watched);
  switch (event->type()) {
    case QEvent::Enter:
      if (active_ && control != nullptr) {
        pending_ = control;
        timer_.start();
      }
      break;
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
      timer_.stop();
      pending_ = nullptr;
      QToolTip::hideText();
      break;
    case QEvent::ToolTip:
      return true;  // this control's tips come from here, in our colour and delay
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

void ToolTipControl::ShowPending() {
  // pending_ is a QPointer, so a widget destroyed during the delay reads as null here.
  if (!active_ || pending_ == nullptr) return;
  const QString text = Text(pending_);
  if (text.isEmpty()) return;
  // The text is HTML-escaped, so markup in it shows literally inside the colour span.
  QToolTip::showText(QCursor::pos(),
                     QStringLiteral("<span style=\"color:%1\">%2</span>")
                         .arg(colour_.name(), text.toHtmlEscaped()),
                     pending_);
}

}  // namespace gui
