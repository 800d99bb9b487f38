// A status bar of fixed-width panes along the bottom of its window, each with an id and a text.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QString>

#include <vector>

namespace gui {

class StatusBar : public QFrame {
  Q_OBJECT

 public:
  explicit StatusBar(QWidget* window);

  // Replaces the panes by one per id, each with an empty text and width 0.
  void SetIndicators(const std::vector<int>& ids);
  int PaneCount() const { return static_cast<int>(panes_.size()); }
  void SetPaneInfo(int index, int id, int width);
  int PaneId(int index) const;
  int PaneWidth(int index) const;
  void SetPaneText(int index, const QString& text);
  QString PaneText(int index) const;
  void SetBarFont(const QFont& font);
  // A short text at the right end, in the band just above the bar (on the window, so the panes
  // keep their widths): which machine is read.
  void SetMachineText(const QString& text);
  QString MachineText() const;

  // Places the bar along the bottom of its window's client area, full width.
  void Reposition();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Pane {
    int id = 0;
    int width = 0;
    QLabel* label = nullptr;
  };
  void LayOutPanes();

  std::vector<Pane> panes_;
  QLabel* machine_ = nullptr;
};

}  // namespace gui
