// Template 102: the main window (EC labels, EC RAM box, function pictures, battery frames).
#include "resources/templates/dialog_templates.h"

namespace resources {

namespace {
using gui::ControlKind;
using gui::ControlTemplate;

// Controls, in creation order. Labels 1000 and 1001 have no text and sit just right of the "EC
// Chip:" and "EC Revision:" captions. Edits 1008 and 1009 face "Address" and "Value", with Read
// and Write beside them. Pictures 1006 and 1007 show the same bitmap at y 10 and y 39, and 1007
// starts hidden. From left to right the four Function pictures are 1016, 1013, 1015 and 1014, so
// their ids are not in screen order. Frames 1017 and 1018, each 61 high, fill y 69–130 and y
// 198–259.
constexpr ControlTemplate kControls[] = {
    {.kind = ControlKind::kLabel, .x = 9, .y = 5, .width = 27, .height = 8, .text = "EC Chip:"},
    {.kind = ControlKind::kLabel, .x = 64, .y = 5, .width = 41, .height = 8, .text = "EC Revision:"},
    {.id = 1000, .kind = ControlKind::kLabel, .x = 37, .y = 5, .width = 26, .height = 8},
    {.id = 1001, .kind = ControlKind::kLabel, .x = 103, .y = 5, .width = 114, .height = 11},
    {.id = 1002, .kind = ControlKind::kPicture, .x = 237, .y = 7, .width = 14, .height = 13,
     .flags = gui::kNotify, .bitmap = 135},
    {.id = 1006, .kind = ControlKind::kPicture, .x = 276, .y = 10, .width = 89, .height = 27,
     .flags = gui::kNotify, .bitmap = 136},
    {.id = 1007, .kind = ControlKind::kPicture, .x = 276, .y = 39, .width = 89, .height = 27,
     .flags = gui::kNotify | gui::kHidden, .bitmap = 136},
    {.kind = ControlKind::kGroupBox, .x = 4, .y = 21, .width = 108, .height = 41,
     .text = "EC RAM R/W"},
    {.kind = ControlKind::kLabel, .x = 11, .y = 34, .width = 26, .height = 8, .text = "Address"},
    {.kind = ControlKind::kLabel, .x = 11, .y = 47, .width = 18, .height = 8, .text = "Value"},
    {.id = 1008, .kind = ControlKind::kEdit, .x = 41, .y = 34, .width = 34, .height = 12},
    {.id = 1009, .kind = ControlKind::kEdit, .x = 41, .y = 45, .width = 34, .height = 12},
    {.id = 1010, .kind = ControlKind::kButton, .x = 79, .y = 31, .width = 30, .height = 13,
     .text = "Read"},
    {.id = 1011, .kind = ControlKind::kButton, .x = 79, .y = 44, .width = 30, .height = 13,
     .text = "Write"},
    {.kind = ControlKind::kGroupBox, .x = 120, .y = 21, .width = 114, .height = 41,
     .text = "Function"},
    {.id = 1016, .kind = ControlKind::kPicture, .x = 123, .y = 31, .width = 26, .height = 26,
     .flags = gui::kNotify, .bitmap = 138},
    {.id = 1013, .kind = ControlKind::kPicture, .x = 150, .y = 30, .width = 26, .height = 26,
     .flags = gui::kNotify, .bitmap = 140},
    {.id = 1014, .kind = ControlKind::kPicture, .x = 199, .y = 31, .width = 26, .height = 26,
     .flags = gui::kNotify, .bitmap = 141},
    {.id = 1015, .kind = ControlKind::kPicture, .x = 176, .y = 30, .width = 26, .height = 26,
     .flags = gui::kNotify, .bitmap = 139},
    {.id = 1017, .kind = ControlKind::kFrame, .x = 4, .y = 69, .width = 390, .height = 61},
    {.id = 1018, .kind = ControlKind::kFrame, .x = 4, .y = 198, .width = 390, .height = 61},
};

// The widest controls, the two frames, span x 4–394, so about 96 units on the right of the
// 490-wide window hold no control of this template. The height of 270 leaves 11 units below the
// lower frame, which ends at 259.
constexpr gui::DialogTemplate kTemplate = {
    .id = 102,
    .caption = "Packwatch",
    // About the size the layout gives the window on a 1680 × 1050 screen; the status bar's panes
    // are measured from this width.
    .width = 490,
    .height = 270,
    .fontFace = "MS Shell Dlg",
    .fontPoints = 8,
    .style = gui::kPopupStyle,
    .controls = kControls,
};
}  // namespace

// Returns the one static object, so the reference and the control array behind it stay valid for
// the whole run.
const gui::DialogTemplate& MainWindowTemplate() { return kTemplate; }

}  // namespace resources
