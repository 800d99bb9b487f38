// Template 148: the chart's Y range (lower and upper limit of temperature, voltage and current).
#include "resources/templates/dialog_templates.h"

namespace resources {

namespace {
using gui::ControlKind;
using gui::ControlTemplate;

// Three boxes of the same shape, each 46 high, sit at y 7, 53 and 100, and each has a Lower Limit
// and an Upper Limit column. Each column has a centred, empty label with an up-down just to its
// right. Labels 111–116 pair with up-downs 105–110, and each label's id is six above its up-down's
// (111 with 105, 116 with 110). The ranges in the box captions are text only; nothing in this
// template limits the values. OK (id 1) is the default button.
constexpr ControlTemplate kControls[] = {
    {.kind = ControlKind::kGroupBox, .x = 7, .y = 7, .width = 156, .height = 46,
     .text = "Temperature  (0 - 100)"},
    {.kind = ControlKind::kLabel, .x = 20, .y = 21, .text = "Lower Limit"},
    {.kind = ControlKind::kLabel, .x = 93, .y = 21, .text = "Upper Limit"},
    {.id = 111, .kind = ControlKind::kLabel, .x = 20, .y = 34, .width = 30, .height = 8,
     .flags = gui::kCentred},
    {.id = 105, .kind = ControlKind::kUpDown, .x = 59, .y = 21, .width = 21, .height = 25},
    {.id = 112, .kind = ControlKind::kLabel, .x = 93, .y = 34, .width = 30, .height = 8,
     .flags = gui::kCentred},
    {.id = 106, .kind = ControlKind::kUpDown, .x = 133, .y = 21, .width = 21, .height = 25},

    {.kind = ControlKind::kGroupBox, .x = 7, .y = 53, .width = 156, .height = 46,
     .text = "Voltage  (0 - 20)"},
    {.kind = ControlKind::kLabel, .x = 20, .y = 68, .text = "Lower Limit"},
    {.kind = ControlKind::kLabel, .x = 93, .y = 68, .text = "Upper Limit"},
    {.id = 113, .kind = ControlKind::kLabel, .x = 20, .y = 81, .width = 30, .height = 8,
     .flags = gui::kCentred},
    {.id = 107, .kind = ControlKind::kUpDown, .x = 59, .y = 68, .width = 21, .height = 25},
    {.id = 114, .kind = ControlKind::kLabel, .x = 93, .y = 81, .width = 30, .height = 8,
     .flags = gui::kCentred},
    {.id = 108, .kind = ControlKind::kUpDown, .x = 133, .y = 68, .width = 21, .height = 25},

    {.kind = ControlKind::kGroupBox, .x = 7, .y = 100, .width = 156, .height = 46,
     .text = "Current  (-10 - 10)"},
    {.kind = ControlKind::kLabel, .x = 20, .y = 114, .text = "Lower Limit"},
    {.kind = ControlKind::kLabel, .x = 93, .y = 114, .text = "Upper Limit"},
    {.id = 115, .kind = ControlKind::kLabel, .x = 20, .y = 128, .width = 30, .height = 8,
     .flags = gui::kCentred},
    {.id = 109, .kind = ControlKind::kUpDown, .x = 59, .y = 114, .width = 21, .height = 25},
    {.id = 116, .kind = ControlKind::kLabel, .x = 93, .y = 128, .width = 30, .height = 8,
     .flags = gui::kCentred},
    {.id = 110, .kind = ControlKind::kUpDown, .x = 133, .y = 114, .width = 21, .height = 25},

    {.id = 1, .kind = ControlKind::kButton, .x = 65, .y = 150, .width = 50, .height = 14,
     .text = "OK", .flags = gui::kDefault},
    {.id = 2, .kind = ControlKind::kButton, .x = 117, .y = 150, .width = 50, .height = 14,
     .text = "Cancel"},
};

// Topmost like 149 but not centred. Width 174 leaves 7 units right of Cancel, which ends at 167.
// Height 171 leaves 7 units below the buttons, which end at 164.
constexpr gui::DialogTemplate kTemplate = {
    .id = 148,
    .caption = "Setting OScope Y Range",
    .width = 174,
    .height = 171,
    .fontFace = "MS Shell Dlg",
    .fontPoints = 8,
    .style = gui::kPopupStyle | gui::kTopmostStyle,
    .controls = kControls,
};
}  // namespace

// Returns the one static template, so the reference stays valid for the whole run.
const gui::DialogTemplate& SetRangeTemplate() { return kTemplate; }

}  // namespace resources
