// A window built from a dialog template: every control of the table created at its rectangle,
// named by its decimal id (so any code or test finds it with findChild), and handed out by id.
// Keys typed anywhere in the window pass the window's key filter first (PreTranslateKey), the
// innermost window's filter before those of the windows around it.
#pragma once

#include "gui/dialog_template.h"
#include "gui/dialog_units.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include <map>

class QKeyEvent;

namespace gui {

class Picture;

// Shows `text` in an edit, label or button, leaving the control alone when it already shows
// it: an edit repaints on every setText, so values refreshed every tick would repaint all the
// time. True when the text changed.
bool ShowText(QWidget* control, const QString& text);

// Condenses a one-line label's font horizontally just enough for its text to fit its width: the
// templates were laid out for a narrower face, and a caption a few pixels too wide lost its last
// letters. A text that would need more than a slight squeeze is left to be cut.
void CondenseToFit(QLabel* label);

// Spin arrows without a buddy window: they only report clicks, +1 for the down arrow and -1
// for the up arrow (the default range of an up-down control runs downwards).
class UpDown : public QSpinBox {
  Q_OBJECT

 public:
  explicit UpDown(QWidget* parent = nullptr);
  void stepBy(int steps) override;

 signals:
  // `delta` is the position change the control reports.
  void deltaPos(int delta);
};

// Steps every window's key filter shares.
// Left, Right, Backspace and Delete: always passed on to the control.
bool IsEditingKey(int key);
bool IsTabKey(int key);
// Tab between two edits: focus on one moves to the other; anywhere else nothing moves.
void AlternateFocus(QWidget* target, QWidget* first, QWidget* second);

class TemplateDialog : public QDialog {
  Q_OBJECT

 public:
  // Builds the window and its controls; `parent` is the frame a child window sits in, or null.
  explicit TemplateDialog(const DialogTemplate& dialogTemplate, QWidget* parent = nullptr);

  const DialogTemplate& dialogTemplate() const { return template_; }
  const DialogUnits& units() const { return units_; }

  // The control of `id`, or null when the template has none.
  QWidget* Control(int id) const;
  QLabel* Label(int id) const { return As<QLabel>(id); }
  Picture* PictureControl(int id) const;
  QLineEdit* Edit(int id) const { return As<QLineEdit>(id); }
  QPushButton* Button(int id) const { return As<QPushButton>(id); }
  QCheckBox* Check(int id) const { return As<QCheckBox>(id); }
  QComboBox* Combo(int id) const { return As<QComboBox>(id); }
  QGroupBox* GroupBox(int id) const { return As<QGroupBox>(id); }
  QFrame* Frame(int id) const { return As<QFrame>(id); }
  QProgressBar* Progress(int id) const { return As<QProgressBar>(id); }
  QSlider* TrackBar(int id) const { return As<QSlider>(id); }
  UpDown* Spin(int id) const { return As<UpDown>(id); }

  // ShowText on the control of `id`.
  bool SetText(int id, const QString& text) { return ShowText(Control(id), text); }

  // The template rectangle of `id` in pixels of this window.
  QRect TemplateRect(int id) const;

  // The key filter chain for a key pressed in `target` (a control of this window or of a window
  // inside it): this window's filter, then those of the windows around it. True: consumed.
  bool FilterKey(QKeyEvent* event, QWidget* target);

 protected:
  // This window's own filter; true consumes the key. The default passes every key on.
  virtual bool PreTranslateKey(QKeyEvent* event, QWidget* target);
  // Enter and Escape that reach the window itself; the defaults close it (hide).
  virtual void OnOK();
  virtual void OnCancel();

  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  template <typename T>
  T* As(int id) const {
    return qobject_cast<T*>(Control(id));
  }
  QWidget* CreateControl(const ControlTemplate& control);

  const DialogTemplate& template_;
  DialogUnits units_;
  std::map<int, QWidget*> controls_;
};

}  // namespace gui
