// One tooltip control per window: a text per control, shown in the window's tooltip colour after
// the window's delay while the pointer rests on the control.
#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <map>

class QWidget;

namespace gui {

class ToolTipControl : public QObject {
  Q_OBJECT

 public:
  explicit ToolTipControl(QObject* parent = nullptr);

  void Activate(bool active) { active_ = active; }
  bool IsActive() const { return active_; }
  void SetTipTextColor(const QColor& colour) { colour_ = colour; }
  QColor TipTextColor() const { return colour_; }
  void SetDelayTime(int milliseconds) { timer_.setInterval(milliseconds); }
  int DelayTime() const { return timer_.interval(); }

  // One registration per control; a second one replaces the text.
  void AddTool(QWidget* control, const QString& text);
  // The text registered for `control`, empty when none.
  QString Text(const QWidget* control) const;

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowPending();

  std::map<const QWidget*, QString> texts_;
  QPointer<QWidget> pending_;
  QTimer timer_;
  QColor colour_ = Qt::black;
  bool active_ = false;
};

}  // namespace gui
