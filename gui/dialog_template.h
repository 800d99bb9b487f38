// Dialog templates as data: one constant table per window, with the control ids, kinds,
// rectangles in dialog units and initial texts of its description. TemplateDialog builds the
// widgets from such a table.
#pragma once

#include <cstdint>
#include <span>

namespace gui {

enum class ControlKind {
  kLabel,     // static text
  kPicture,   // static picture; shows a bitmap by id, reports clicks with kNotify
  kFrame,     // static frame (a child window may be placed inside it)
  kGroupBox,  // framed caption
  kEdit,      // one-line edit
  kButton,    // push button
  kCheckBox,
  kDropDownList,  // combo box without edit field
  kComboBox,      // combo box with edit field
  kProgressBar,
  kTrackBar,  // horizontal slider
  kUpDown,    // spin arrows without buddy
  kHorizontalLine,
};

// Control styles the templates use.
enum ControlFlag : std::uint32_t {
  kNoFlags = 0,
  kHidden = 1u << 0,
  kDisabled = 1u << 1,
  kNotify = 1u << 2,    // pictures: clicks are reported
  kCentred = 1u << 3,   // text centred
  kSunken = 1u << 4,    // sunken edge
  kReadOnly = 1u << 5,  // edits
  kChecked = 1u << 6,   // check boxes: ticked at creation
  kSorted = 1u << 7,    // combo boxes
  kNoTicks = 1u << 8,   // track bars
  kDefault = 1u << 9,   // the default push button (Enter clicks it)
  kRightAligned = 1u << 10,
  kWordWrap = 1u << 11,  // labels: a text wider than the control breaks between words
};

// Control id of statics that are never addressed.
inline constexpr int kStaticId = -1;

struct ControlTemplate {
  int id = kStaticId;
  ControlKind kind = ControlKind::kLabel;
  // Dialog units. A width or height of 0 sizes the control to its text.
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  const char* text = "";  // UTF-8
  std::uint32_t flags = kNoFlags;
  int bitmap = 0;  // pictures: the bitmap id shown at creation
};

// Window styles.
enum DialogStyle : std::uint32_t {
  kChildStyle = 1u << 0,    // a child window without caption (a panel inside a frame)
  kPopupStyle = 1u << 1,    // a top-level window with caption and close box
  kTopmostStyle = 1u << 2,  // stays above other windows
  kCentredStyle = 1u << 3,  // centred on the screen at creation
};

struct DialogTemplate {
  int id = 0;
  const char* caption = "";
  int width = 0;  // dialog units; 0 leaves the size to the window's own layout
  int height = 0;
  const char* fontFace = "MS Shell Dlg";
  int fontPoints = 8;
  std::uint32_t style = kPopupStyle;
  std::span<const ControlTemplate> controls;
};

}  // namespace gui
