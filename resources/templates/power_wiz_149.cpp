// Template 149: Power Wiz (the S3 and D3 figures, four rows each).
#include "resources/templates/dialog_templates.h"

namespace resources {

namespace {
using gui::ControlKind;
using gui::ControlTemplate;

// Every row: label at x = 12, read-only centred edit (40 x 12) at x = 80, unit at x = 123. The
// labels sit two units below their edit's top so the texts line up.
constexpr std::uint32_t kFigureEdit = gui::kReadOnly | gui::kCentred;

// Each figure has four rows 15 units apart: S3 at y 20, 35, 50 and 65, and D3 at y 101, 116, 131
// and 146. Each D3 row lies 81 units below its S3 twin. The ids run 117–126 without a gap: S3's
// Run Time To Empty label is 117, S3's edits are 118–121 (voltage, current, watt, run time), then
// come D3's label 122 and its edits 123–126 in the same order. These two labels are the only
// labels with an id. The dashed label at y 80 sits between the S3 box, which ends at 81, and the
// D3 box, which starts at 88.
constexpr ControlTemplate kControls[] = {
    // Group boxes first, so the rows created after them lie on top.
    {.kind = ControlKind::kGroupBox, .x = 7, .y = 7, .width = 132, .height = 74, .text = "S3"},
    {.kind = ControlKind::kGroupBox, .x = 7, .y = 88, .width = 132, .height = 74, .text = "D3"},
    {.kind = ControlKind::kLabel,
     .x = 7,
     .y = 80,
     .width = 132,
     .height = 8,
     .text = "--------------------------------------------------------------"},

    {.kind = ControlKind::kLabel, .x = 12, .y = 20, .width = 66, .height = 8, .text = "Voltage"},
    {.id = 118,
     .kind = ControlKind::kEdit,
     .x = 80,
     .y = 18,
     .width = 40,
     .height = 12,
     .flags = kFigureEdit},
    {.kind = ControlKind::kLabel, .x = 123, .y = 20, .width = 14, .height = 8, .text = "mV"},
    {.kind = ControlKind::kLabel, .x = 12, .y = 35, .width = 66, .height = 8, .text = "Current"},
    {.id = 119,
     .kind = ControlKind::kEdit,
     .x = 80,
     .y = 33,
     .width = 40,
     .height = 12,
     .flags = kFigureEdit},
    {.kind = ControlKind::kLabel, .x = 123, .y = 35, .width = 14, .height = 8, .text = "mA"},
    {.kind = ControlKind::kLabel, .x = 12, .y = 50, .width = 66, .height = 8, .text = "Watt"},
    {.id = 120,
     .kind = ControlKind::kEdit,
     .x = 80,
     .y = 48,
     .width = 40,
     .height = 12,
     .flags = kFigureEdit},
    {.kind = ControlKind::kLabel, .x = 123, .y = 50, .width = 14, .height = 8, .text = "mW"},
    {.id = 117,
     .kind = ControlKind::kLabel,
     .x = 12,
     .y = 65,
     .width = 66,
     .height = 8,
     .text = "Run Time To Empty"},
    {.id = 121,
     .kind = ControlKind::kEdit,
     .x = 80,
     .y = 63,
     .width = 40,
     .height = 12,
     .flags = kFigureEdit},
    {.kind = ControlKind::kLabel, .x = 123, .y = 65, .width = 14, .height = 8, .text = "min"},

    {.kind = ControlKind::kLabel, .x = 12, .y = 101, .width = 66, .height = 8, .text = "Voltage"},
    {.id = 123,
     .kind = ControlKind::kEdit,
     .x = 80,
     .y = 99,
     .width = 40,
     .height = 12,
     .flags = kFigureEdit},
    {.kind = ControlKind::kLabel, .x = 123, .y = 101, .width = 14, .height = 8, .text = "mV"},
    {.kind = ControlKind::kLabel, .x = 12, .y = 116, .width = 66, .height = 8, .text = "Current"},
    {.id = 124,
     .kind = ControlKind::kEdit,
     .x = 80,
     .y = 114,
     .width = 40,
     .height = 12,
     .flags = kFigureEdit},
    {.kind = ControlKind::kLabel, .x = 123, .y = 116, .width = 14, .height = 8, .text = "mA"},
    {.kind = ControlKind::kLabel, .x = 12, .y = 131, .width = 66, .height = 8, .text = "Watt"},
    {.id = 125,
     .kind = ControlKind::kEdit,
     .x = 80,
     .y = 129,
     .width = 40,
     .height = 12,
     .flags = kFigureEdit},
    {.kind = ControlKind::kLabel, .x = 123, .y = 131, .width = 14, .height = 8, .text = "mW"},
    {.id = 122,
     .kind = ControlKind::kLabel,
     .x = 12,
     .y = 146,
     .width = 66,
     .height = 8,
     .text = "Run Time To Empty"},
    {.id = 126,
     .kind = ControlKind::kEdit,
     .x = 80,
     .y = 144,
     .width = 40,
     .height = 12,
     .flags = kFigureEdit},
    {.kind = ControlKind::kLabel, .x = 123, .y = 146, .width = 14, .height = 8, .text = "min"},
};

// This is the only template here with the centred style; it is topmost like 148. Width 148 leaves
// 9 units right of the boxes, which end at x 139. Height 169 leaves 7 units below the D3 box,
// which ends at 162.
constexpr gui::DialogTemplate kTemplate = {
    .id = 149,
    .caption = "Power Wiz",
    .width = 148,
    .height = 169,
    .fontFace = "MS Shell Dlg",
    .fontPoints = 8,
    .style = gui::kPopupStyle | gui::kTopmostStyle | gui::kCentredStyle,
    .controls = kControls,
};
}  // namespace

// Returns the one static template, so the reference stays valid for the whole run.
const gui::DialogTemplate& PowerWizTemplate() { return kTemplate; }

}  // namespace resources
