/*
 * Builds a Qt window from a dialog template. The constructor sets the window kind, size and
 * position from dialog units, then creates each control through CreateControl and keeps those with
 * an id in a map that the typed getters search. Every control and the window itself send key
 * presses to eventFilter, which hands them to FilterKey: this window's PreTranslateKey first, then
 * the filters of the enclosing template windows. Enter and Escape that reach the window itself
 * call OnOK and OnCancel. The free functions are helpers for the windows' key filters and text
 * updates.
 */
#include "gui/template_dialog.h"

#include "gui/cached_panel_style.h"
#include "gui/picture.h"
#include "gui/screen.h"

#include <QApplication>
#include <QKeyEvent>

namespace gui {

UpDown::UpDown(QWidget* parent) : QSpinBox(parent) {
  setButtonSymbols(QAbstractSpinBox::UpDownArrows);
  // The position never moves (stepBy keeps it), so both arrows stay enabled.
  setRange(-1000000, 1000000);
  setFocusPolicy(Qt::NoFocus);
  // Only the arrows show: no text field and no frame. (A read-only spin box ignores its
  // arrows, and a style sheet that removes the border stops the style from drawing them.)
  setFrame(false);
  lineEdit()->hide();
}

void UpDown::stepBy(int steps) {
  // The up arrow (steps > 0) reports -1, the down arrow +1; the position itself is not kept.
  emit deltaPos(steps > 0 ? -1 : 1);
}

bool IsEditingKey(int key) {
  return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Backspace ||
         key == Qt::Key_Delete;
}

bool IsTabKey(int key) { return key == Qt::Key_Tab || key == Qt::Key_Backtab; }

void AlternateFocus(QWidget* target, QWidget* first, QWidget* second) {
  if (target == first) {
    second->setFocus(Qt::TabFocusReason);
  } else if (target == second) {
    first->setFocus(Qt::TabFocusReason);
  }
}

TemplateDialog::TemplateDialog(const DialogTemplate& dialogTemplate, QWidget* parent)
    : QDialog(parent),
      template_(dialogTemplate),
      units_(DialogFont(dialogTemplate.fontFace, dialogTemplate.fontPoints)) {
  setFont(DialogFont(template_.fontFace, template_.fontPoints));
  setObjectName(QString::number(template_.id));
  if ((template_.style & kChildStyle) != 0) {
    // As a plain widget, the dialog is embedded in `parent` with no title bar or frame of its own.
    setWindowFlags(Qt::Widget);
    // A child window sits at its frame's origin; an explicit position also keeps QDialog from
    // moving it to the middle of its parent when it is shown.
    move(0, 0);
  } else {
    Qt::WindowFlags flags =
        Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint;
    if ((template_.style & kTopmostStyle) != 0) flags |= Qt::WindowStaysOnTopHint;
    setWindowFlags(flags);
    setWindowTitle(QString::fromUtf8(template_.caption));
  }
  if (template_.width > 0 && template_.height > 0) {
    // A zero width or height leaves the window at Qt's default size.
    resize(units_.ToPixelsX(template_.width), units_.ToPixelsY(template_.height));
  }
  if ((template_.style & kCentredStyle) != 0 && (template_.style & kChildStyle) == 0) {
    const QSize screen = ScreenSize();
    // This runs after the resize, so the template size is what gets centred: a 400 by 300 window
    // on a 1920 by 1080 screen goes to 760, 390.
    move((screen.width() - width()) / 2, (screen.height() - height()) / 2);
  }
  for (const ControlTemplate& control : template_.controls) {
    QWidget* widget = CreateControl(control);
    // Controls with kStaticId get no object name and no map entry, so Control never finds them.
    // With a repeated id, emplace keeps the first control.
    if (control.id != kStaticId) {
      widget->setObjectName(QString::number(control.id));
      controls_.emplace(control.id, widget);
    }
    // Every control, whether registered or not, sends its key presses through this window's
    // eventFilter.
    widget->installEventFilter(this);
  }
  installEventFilter(this);
}

void CondenseToFit(QLabel* label) {
  if (label->wordWrap() || label->text().isEmpty() || label->textFormat() == Qt::RichText) return;
  const int needed = label->fontMetrics().horizontalAdvance(label->text());
  const int room = label->contentsRect().width();
  if (needed <= room) return;
  // Narrower than this is hard to read; such a text is cut as before.
  constexpr int kNarrowestStretch = 90;
  // The stretch is an integer percentage. With 180 pixels of room and 200 needed, stretch is 90
  // and the font is condensed; with 210 needed it is 85, below the limit, so the text is left as
  // is.
  const int stretch = room * 100 / needed;
  if (stretch < kNarrowestStretch) return;
  QFont font = label->font();
  font.setStretch(stretch);
  label->setFont(font);
}

bool ShowText(QWidget* control, const QString& text) {
  if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    if (edit->text() == text) return false;
    edit->setText(text);
  } else if (auto* label = qobject_cast<QLabel*>(control)) {
    if (label->text() == text) return false;
    label->setText(text);
  } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    if (button->text() == text) return false;
    button->setText(text);
  } else {
    // Any other control, or a null one, is left unchanged and gives false.
    return false;
  }
  return true;
}

QWidget* TemplateDialog::CreateControl(const ControlTemplate& control) {
  const QString text = QString::fromUtf8(control.text);
  const bool centred = (control.flags & kCentred) != 0;
  QWidget* widget = nullptr;
  switch (control.kind) {
    case ControlKind::kLabel: {
      auto* label = new QLabel(text, this);
      label->setAlignment(
          (centred ? Qt::AlignHCenter
                   : ((control.flags & kRightAligned) != 0 ? Qt::AlignRight : Qt::AlignLeft)) |
          Qt::AlignTop);
      if ((control.flags & kSunken) != 0) label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      label->setWordWrap((control.flags & kWordWrap) != 0);
      widget = label;
      break;
    }
    case ControlKind::kPicture: {
      auto* picture = new Picture(this);
      picture->SetNotify((control.flags & kNotify) != 0);
      widget = picture;
      break;
    }
    case ControlKind::kFrame: {
      auto* frame = new QFrame(this);
      frame->setFrameStyle(QFrame::NoFrame);
      widget = frame;
      break;
    }
    case ControlKind::kGroupBox:
      widget = new QGroupBox(text, this);
      break;
    case ControlKind::kEdit: {
      auto* edit = new QLineEdit(text, this);
      edit->setReadOnly((control.flags & kReadOnly) != 0);
      if (centred) edit->setAlignment(Qt::AlignHCenter);
      edit->setTextMargins(0, 0, 0, 0);
      // Opaque: a changed value repaints the edit alone, not the group box and window behind it.
      edit->setAutoFillBackground(true);
      edit->setStyle(CachedPanelStyle::Instance());
      widget = edit;
      break;
    }
    case ControlKind::kButton: {
      auto* button = new QPushButton(text, this);
      // Only the template's default button answers Enter.
      button->setAutoDefault(false);
      button->setDefault((control.flags & kDefault) != 0);
      widget = button;
      break;
    }
    case ControlKind::kCheckBox: {
      auto* check = new QCheckBox(text, this);
      check->setChecked((control.flags & kChecked) != 0);
      widget = check;
      break;
    }
    case ControlKind::kDropDownList:
    case ControlKind::kComboBox: {
      auto* combo = new QComboBox(this);
      // Both kinds make a QComboBox; only kComboBox accepts typed text.
      combo->setEditable(control.kind == ControlKind::kComboBox);
      // InsertAlphabetically applies to entries the user types into an editable box. Items added
      // by code keep their order.
      if ((control.flags & kSorted) != 0) combo->setInsertPolicy(QComboBox::InsertAlphabetically);
      widget = combo;
      break;
    }
    case ControlKind::kProgressBar: {
      auto* bar = new QProgressBar(this);
      bar->setTextVisible(false);
      widget = bar;
      break;
    }
    case ControlKind::kTrackBar: {
      auto* slider = new QSlider(Qt::Horizontal, this);
      slider->setTickPosition((control.flags & kNoTicks) != 0 ? QSlider::NoTicks
                                                              : QSlider::TicksBelow);
      widget = slider;
      break;
    }
    case ControlKind::kUpDown:
      widget = new UpDown(this);
      break;
    case ControlKind::kHorizontalLine: {
      auto* line = new QFrame(this);
      line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
      widget = line;
      break;
    }
  }
  QRect rect = units_.ToPixels(control.x, control.y, control.width, control.height);
  // A zero template width or height is replaced by the widget's size hint, each side on its own.
  if (control.width == 0 || control.height == 0) {
    const QSize hint = widget->sizeHint();
    if (control.width == 0) rect.setWidth(hint.width());
    if (control.height == 0) rect.setHeight(hint.height());
  }
  if (control.kind == ControlKind::kDropDownList || control.kind == ControlKind::kComboBox) {
    // A combo box's template height includes its drop-down list; the closed box is one line.
    rect.setHeight(units_.ToPixelsY(12));
  }
  widget->setGeometry(rect);
  // Condensing runs after setGeometry because it measures the label's contents rectangle. Only
  // labels without an id are condensed.
  if (control.kind == ControlKind::kLabel && control.id == kStaticId) {
    CondenseToFit(static_cast<QLabel*>(widget));
  }
  if (control.kind == ControlKind::kPicture && control.bitmap != 0) {
    // The bitmap gets the final rectangle's size, including any size taken from the size hint.
    static_cast<Picture*>(widget)->SetBitmap(control.bitmap, rect.size());
  }
  if ((control.flags & kDisabled) != 0) widget->setEnabled(false);
  if ((control.flags & kHidden) != 0) widget->hide();
  return widget;
}

QWidget* TemplateDialog::Control(int id) const {
  auto found = controls_.find(id);
  return found == controls_.end() ? nullptr : found->second;
}

Picture* TemplateDialog::PictureControl(int id) const { return As<Picture>(id); }

QRect TemplateDialog::TemplateRect(int id) const {
  for (const ControlTemplate& control : template_.controls) {
    if (control.id == id) {
      // This is the raw template rectangle: a zero width or height stays zero here, unlike the
      // created control's geometry. The first control with the id wins.
      return units_.ToPixels(control.x, control.y, control.width, control.height);
    }
  }
  return {};
}

bool TemplateDialog::FilterKey(QKeyEvent* event, QWidget* target) {
  if (PreTranslateKey(event, target)) return true;
  // Only the nearest enclosing TemplateDialog is called. Its own FilterKey continues outward, so
  // each filter runs at most once per key.
  for (QWidget* outer = parentWidget(); outer != nullptr; outer = outer->parentWidget()) {
    if (auto* window = qobject_cast<TemplateDialog*>(outer))
      return window->FilterKey(event, target);
  }
  return false;
}

bool TemplateDialog::PreTranslateKey(QKeyEvent*, QWidget*) { return false; }

void TemplateDialog::OnOK() { accept(); }
void TemplateDialog::OnCancel() { reject(); }

bool TemplateDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* target = qobject_cast<QWidget*>(watched);
    // A key a control did not take travels on to its window; it has been filtered already.
    const QWidget* focus = QApplication::focusWidget();
    // For example, an edit ignores a key and Qt passes it up to this window, whose own filter
    // would see it again while focus is still inside. The travelling check skips that second pass.
    const bool travelling =
        target == this && focus != nullptr && focus != this && isAncestorOf(focus);
    if (target != nullptr && !travelling && FilterKey(static_cast<QKeyEvent*>(event), target)) {
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TemplateDialog::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Enter with Shift or Ctrl falls through to QDialog's default handling.
      if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        OnOK();
        return;
      }
      break;
    case Qt::Key_Escape:
      // Escape always closes through OnCancel, whatever the modifiers.
      OnCancel();
      return;
    default:
      break;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace gui
