// Template 147: the monitor (strip chart, channel boxes, throttle selectors, log, picture, sampling).
#include "resources/templates/dialog_templates.h"

namespace resources {

namespace {
using gui::ControlKind;
using gui::ControlTemplate;

// The six boxes span x 7–293 and frame four rows. At y 176 is track bar 1020. At y 195 are the
// drop-down list and the four channel check boxes. At y 216 the throttle-bit combos 1053 and 1083
// sit beside the Y-range Set button. At y 238 the Log box, path edit and Path button sit beside
// Save. The row at y 265 has no box. Frame 1081, 286 × 170 at y 7, is as wide as the boxes.
// Temperature, Voltage and Current start checked; Throttle Status does not. The sampling edit
// starts at "10" in the 0.1 s unit its label gives, which is 1 s.
constexpr ControlTemplate kControls[] = {
    // Group boxes first, so the controls they frame lie above them.
    {.kind = ControlKind::kGroupBox, .x = 7, .y = 176, .width = 286, .height = 21},
    {.kind = ControlKind::kGroupBox, .x = 7, .y = 195, .width = 286, .height = 23},
    {.kind = ControlKind::kGroupBox, .x = 7, .y = 216, .width = 155, .height = 23},
    {.kind = ControlKind::kGroupBox, .x = 166, .y = 216, .width = 127, .height = 23},
    {.kind = ControlKind::kGroupBox, .x = 7, .y = 238, .width = 172, .height = 23},
    {.kind = ControlKind::kGroupBox, .x = 183, .y = 238, .width = 110, .height = 23},
    {.id = 1081, .kind = ControlKind::kFrame, .x = 7, .y = 7, .width = 286, .height = 170},
    {.id = 1020, .kind = ControlKind::kTrackBar, .x = 14, .y = 180, .width = 271, .height = 15,
     .flags = gui::kNoTicks},
    {.id = 1054, .kind = ControlKind::kDropDownList, .x = 14, .y = 202, .width = 54, .height = 30},
    {.id = 1087, .kind = ControlKind::kCheckBox, .x = 82, .y = 203, .width = 57, .height = 10,
     .text = "Temperature", .flags = gui::kChecked},
    {.id = 1088, .kind = ControlKind::kCheckBox, .x = 140, .y = 203, .width = 40, .height = 10,
     .text = "Voltage", .flags = gui::kChecked},
    {.id = 1089, .kind = ControlKind::kCheckBox, .x = 183, .y = 203, .width = 41, .height = 10,
     .text = "Current", .flags = gui::kChecked},
    {.id = 1082, .kind = ControlKind::kCheckBox, .x = 227, .y = 203, .width = 64, .height = 10,
     .text = "Throttle Status"},
    {.kind = ControlKind::kLabel, .x = 15, .y = 225, .text = "Setting Throttle Status Bit"},
    {.id = 1053, .kind = ControlKind::kComboBox, .x = 105, .y = 222, .width = 25, .height = 30,
     .flags = gui::kSorted},
    {.id = 1083, .kind = ControlKind::kComboBox, .x = 132, .y = 222, .width = 25, .height = 30,
     .flags = gui::kSorted},
    {.kind = ControlKind::kLabel, .x = 172, .y = 225, .text = "Setting OScope Y Range"},
    {.id = 1091, .kind = ControlKind::kButton, .x = 255, .y = 223, .width = 34, .height = 13,
     .text = "Set"},
    {.id = 1085, .kind = ControlKind::kCheckBox, .x = 11, .y = 246, .width = 27, .height = 10,
     .text = "Log"},
    {.id = 1009, .kind = ControlKind::kEdit, .x = 36, .y = 245, .width = 107, .height = 12},
    {.id = 1040, .kind = ControlKind::kButton, .x = 147, .y = 245, .width = 28, .height = 13,
     .text = "Path"},
    {.kind = ControlKind::kLabel, .x = 189, .y = 246, .text = "Save OScope Bmp"},
    {.id = 1090, .kind = ControlKind::kButton, .x = 255, .y = 245, .width = 34, .height = 13,
     .text = "Save"},
    {.kind = ControlKind::kLabel, .x = 11, .y = 268, .text = "Sampling Time"},
    {.id = 1080, .kind = ControlKind::kEdit, .x = 58, .y = 266, .width = 29, .height = 13,
     .text = "10", .flags = gui::kCentred},
    {.kind = ControlKind::kLabel, .x = 90, .y = 268, .text = "0.1s    Run Time"},
    {.id = 1086, .kind = ControlKind::kLabel, .x = 144, .y = 268, .width = 32, .height = 10,
     .text = "0.0", .flags = gui::kCentred | gui::kSunken},
    {.kind = ControlKind::kLabel, .x = 179, .y = 268, .text = "s"},
    {.id = 1078, .kind = ControlKind::kButton, .x = 189, .y = 265, .width = 50, .height = 14,
     .text = "Reset"},
    {.id = 1011, .kind = ControlKind::kButton, .x = 243, .y = 265, .width = 50, .height = 14,
     .text = "Start"},
};

// The caption is a single space. Width 300 leaves 7 units right of the boxes, matching the 7 on
// the left. Height 287 leaves 8 units below the Reset and Start buttons, which end at 279.
constexpr gui::DialogTemplate kTemplate = {
    .id = 147,
    .caption = " ",
    .width = 300,
    .height = 287,
    .fontFace = "MS Shell Dlg",
    .fontPoints = 8,
    .style = gui::kPopupStyle,
    .controls = kControls,
};
}  // namespace

// Returns the one static template, so the reference stays valid for the whole run.
const gui::DialogTemplate& MonitorTemplate() { return kTemplate; }

}  // namespace resources
