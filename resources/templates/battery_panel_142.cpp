// Template 142: one battery's panel, a child window inside a frame of the main window.
#include "resources/templates/dialog_templates.h"

namespace resources {

namespace {
using gui::ControlKind;
using gui::ControlTemplate;

// Short names so that each row of the table fits on a line. Labels serve both fixed texts and the
// texts with ids, such as 1021 shown as "XXXXXXXX" in the template.
constexpr ControlKind kLabel = ControlKind::kLabel;
constexpr ControlKind kEdit = ControlKind::kEdit;
// Seven pictures use it. The five 11 x 11 ones (1045, 1048, 1046, 1047, 1049) all show bitmap 145
// and carry kInfo. The two 23 x 23 ones, 1043 with bitmap 143 and 1044 with bitmap 144, carry no
// flag.
constexpr ControlKind kPicture = ControlKind::kPicture;
// Every edit in the three columns, the cell-voltage group and the threshold rows carries it. Only
// 1034 and 1035 in the throttle group lack it, so they are the only edits a user can type into,
// beside button 1040 "Set".
constexpr std::uint32_t kValue = gui::kReadOnly;
// Only the five bitmap-145 pictures carry this flag.
constexpr std::uint32_t kInfo = gui::kNotify;

// Three columns of read-only edits (40 x 12 at x 66, 188 and 329), each with its label to the
// left and its unit to the right; rows every 16 units from y 53.
constexpr ControlTemplate kControls[] = {
    // The outer group box first, so that every other control lies above it.
    {.id = 1019, .kind = ControlKind::kGroupBox, .x = 2, .y = 0, .width = 407, .height = 197,
     .text = "Battry   X"},
    {.kind = ControlKind::kFrame, .x = 0, .y = 46, .width = 403, .height = 148},

    // Identification along the top.
    {.kind = kLabel, .x = 8, .y = 11, .width = 58, .height = 8, .text = "Manufacture Name"},
    {.id = 1021, .kind = kLabel, .x = 68, .y = 11, .width = 56, .height = 8, .text = "XXXXXXXX"},
    {.id = 1045, .kind = kPicture, .x = 125, .y = 9, .width = 11, .height = 11, .flags = kInfo,
     .bitmap = 145},
    {.id = 1060, .kind = kLabel, .x = 144, .y = 11, .width = 57, .height = 8,
     .text = "Device Chemistry"},
    {.id = 1061, .kind = kLabel, .x = 203, .y = 11, .width = 24, .height = 8, .text = "XXXX"},
    {.id = 1048, .kind = kPicture, .x = 228, .y = 9, .width = 11, .height = 11, .flags = kInfo,
     .bitmap = 145},
    {.id = 1062, .kind = kLabel, .x = 247, .y = 11, .width = 42, .height = 8,
     .text = "Device Name"},
    {.id = 1063, .kind = kLabel, .x = 291, .y = 11, .width = 44, .height = 8, .text = "XXXXXXX"},
    {.id = 1068, .kind = kLabel, .x = 343, .y = 11, .width = 11, .height = 8, .text = "SN"},
    {.id = 1069, .kind = kLabel, .x = 356, .y = 11, .width = 30, .height = 8, .text = "XXXX"},

    // State of charge and the two pictures.
    {.kind = kLabel, .x = 8, .y = 27, .width = 42, .height = 17, .text = "Percentage (RSOC)",
     .flags = gui::kWordWrap},
    {.id = 1020, .kind = ControlKind::kProgressBar, .x = 52, .y = 30, .width = 273, .height = 10},
    {.id = 1022, .kind = kLabel, .x = 329, .y = 31, .width = 13, .height = 8, .text = "XX",
     .flags = gui::kRightAligned},
    {.kind = kLabel, .x = 343, .y = 31, .width = 8, .height = 8, .text = "%"},
    {.id = 1043, .kind = kPicture, .x = 355, .y = 22, .width = 23, .height = 23, .bitmap = 143},
    {.id = 1044, .kind = kPicture, .x = 381, .y = 22, .width = 23, .height = 23, .bitmap = 144},

    // Row y 53.
    {.id = 1071, .kind = kLabel, .x = 8, .y = 55, .width = 56, .height = 8, .text = "Temperature"},
    {.id = 1026, .kind = kEdit, .x = 66, .y = 53, .width = 40, .height = 12, .flags = kValue},
    {.kind = kLabel, .x = 108, .y = 55, .width = 12, .height = 8, .text = "°C"},
    {.id = 1072, .kind = kLabel, .x = 128, .y = 55, .width = 58, .height = 8, .text = "Current"},
    {.id = 1025, .kind = kEdit, .x = 188, .y = 53, .width = 40, .height = 12, .flags = kValue},
    {.kind = kLabel, .x = 230, .y = 55, .width = 16, .height = 8, .text = "mA"},
    {.id = 1073, .kind = kLabel, .x = 254, .y = 55, .width = 73, .height = 8, .text = "Voltage"},
    {.id = 1024, .kind = kEdit, .x = 329, .y = 53, .width = 40, .height = 12, .flags = kValue},
    {.kind = kLabel, .x = 371, .y = 55, .width = 16, .height = 8, .text = "mV"},

    // Row y 69.
    {.kind = kLabel, .x = 8, .y = 71, .width = 56, .height = 8, .text = "Mode"},
    {.id = 1027, .kind = kEdit, .x = 66, .y = 69, .width = 40, .height = 12, .flags = kValue},
    {.id = 1046, .kind = kPicture, .x = 108, .y = 69, .width = 11, .height = 11, .flags = kInfo,
     .bitmap = 145},
    {.id = 1066, .kind = kLabel, .x = 128, .y = 71, .width = 58, .height = 8, .text = "Avg Curr"},
    {.id = 1056, .kind = kEdit, .x = 188, .y = 69, .width = 40, .height = 12, .flags = kValue},
    {.kind = kLabel, .x = 230, .y = 71, .width = 16, .height = 8, .text = "mA"},
    {.id = 1067, .kind = kLabel, .x = 254, .y = 71, .width = 73, .height = 8,
     .text = "Design Voltage"},
    {.id = 1058, .kind = kEdit, .x = 329, .y = 69, .width = 40, .height = 12, .flags = kValue},
    {.kind = kLabel, .x = 371, .y = 71, .width = 16, .height = 8, .text = "mV"},

    // Row y 85.
    {.kind = kLabel, .x = 8, .y = 87, .width = 56, .height = 8, .text = "Status"},
    {.id = 1029, .kind = kEdit, .x = 66, .y = 85, .width = 40, .height = 12, .flags = kValue},
    {.id = 1047, .kind = kPicture, .x = 108, .y = 85, .width = 11, .height = 11, .flags = kInfo,
     .bitmap = 145},
    {.kind = kLabel, .x = 128, .y = 87, .width = 58, .height = 8, .text = "Remain Cap"},
    {.id = 1023, .kind = kEdit, .x = 188, .y = 85, .width = 40, .height = 12, .flags = kValue},
    {.kind = kLabel, .x = 230, .y = 87, .width = 18, .height = 8, .text = "mAh"},
    {.kind = kLabel, .x = 254, .y = 87, .width = 73, .height = 8, .text = "Max Error"},
    {.id = 1057, .kind = kEdit, .x = 329, .y = 85, .width = 40, .height = 12, .flags = kValue},
    {.kind = kLabel, .x = 371, .y = 87, .width = 16, .height = 8, .text = "%"},

    // Row y 101.
    {.kind = kLabel, .x = 8, .y = 103, .width = 56, .height = 8, .text = "ASOC"},
    {.id = 1055, .kind = kEdit, .x = 66, .y = 101, .width = 40, .height = 12, .flags = kValue},
    {.kind = kLabel, .x = 108, .y = 103, .width = 12, .height = 8, .text = "%"},
    {.kind = kLabel, .x = 128, .y = 103, .width = 58, .height = 8, .text = "Design Cap"},
    {.id = 1051, .kind = kEdit, .x = 188, .y = 101, .width = 40, .height = 12, .flags = kValue},
    {.kind = kLabel, .x = 230, .y = 103, .width = 18, .height = 8, .text = "mAh"},
    {.kind = kLabel, .x = 254, .y = 103, .width = 73, .height = 8, .text = "Run Time To Empty"},
    {.id = 1050, .kind = kEdit, .x = 329, .y = 101, .width = 40, .height = 12, .flags = kValue},
    {.kind = kLabel, .x = 371, .y = 103, .width = 16, .height = 8, .text = "min"},

    // Row y 117.
    {.kind = kLabel, .x = 8, .y = 119, .width = 56, .height = 8, .text = "CHG Voltage"},
    {.id = 1030, .kind = kEdit, .x = 66, .y = 117, .width = 40, .height = 12, .flags = kValue},
    {.kind = kLabel, .x = 108, .y = 119, .width = 16, .height = 8, .text = "mV"},
    {.kind = kLabel, .x = 128, .y = 119, .width = 58, .height = 8, .text = "Full CHG Cap"},
    {.id = 1009, .kind = kEdit, .x = 188, .y = 117, .width = 40, .height = 12, .flags = kValue},
    {.kind = kLabel, .x = 230, .y = 119, .width = 18, .height = 8, .text = "mAh"},
    {.kind = kLabel, .x = 254, .y = 119, .width = 73, .height = 8, .text = "SP_PACK"},
    {.id = 1032, .kind = kEdit, .x = 329, .y = 117, .width = 40, .height = 12, .flags = kValue},

    // Row y 133.
    {.kind = kLabel, .x = 8, .y = 135, .width = 56, .height = 8, .text = "CHG Current"},
    {.id = 1031, .kind = kEdit, .x = 66, .y = 133, .width = 40, .height = 12, .flags = kValue},
    {.kind = kLabel, .x = 108, .y = 135, .width = 16, .height = 8, .text = "mA"},
    {.kind = kLabel, .x = 128, .y = 135, .width = 58, .height = 8, .text = "Life Cap"},
    {.id = 1052, .kind = kEdit, .x = 188, .y = 133, .width = 40, .height = 12, .flags = kValue},
    {.kind = kLabel, .x = 230, .y = 135, .width = 8, .height = 8, .text = "%"},
    {.id = 1049, .kind = kPicture, .x = 240, .y = 133, .width = 11, .height = 11, .flags = kInfo,
     .bitmap = 145},
    {.kind = kLabel, .x = 254, .y = 135, .width = 73, .height = 8, .text = "Cycle Count"},
    {.id = 1059, .kind = kEdit, .x = 329, .y = 133, .width = 40, .height = 12, .flags = kValue},

    // Throttle set-points: the only writable edits.
    {.id = 1042, .kind = ControlKind::kGroupBox, .x = 6, .y = 149, .width = 142, .height = 44,
     .text = "Throttle Current"},
    {.kind = kLabel, .x = 12, .y = 162, .width = 68, .height = 8, .text = "Throttle ON Current"},
    {.id = 1034, .kind = kEdit, .x = 82, .y = 160, .width = 30, .height = 12},
    {.kind = kLabel, .x = 12, .y = 177, .width = 68, .height = 8, .text = "Throttle OFF Current"},
    {.id = 1035, .kind = kEdit, .x = 82, .y = 175, .width = 30, .height = 12},
    {.id = 1040, .kind = ControlKind::kButton, .x = 118, .y = 161, .width = 24, .height = 24,
     .text = "Set"},

    // Cell voltages.
    {.id = 1041, .kind = ControlKind::kGroupBox, .x = 154, .y = 149, .width = 92, .height = 44,
     .text = "Cell Voltage"},
    {.kind = kLabel, .x = 160, .y = 162, .width = 6, .height = 8, .text = "1"},
    {.id = 1036, .kind = kEdit, .x = 167, .y = 160, .width = 25, .height = 12, .flags = kValue},
    {.kind = kLabel, .x = 203, .y = 162, .width = 6, .height = 8, .text = "2"},
    {.id = 1037, .kind = kEdit, .x = 210, .y = 160, .width = 25, .height = 12, .flags = kValue},
    {.kind = kLabel, .x = 160, .y = 177, .width = 6, .height = 8, .text = "3"},
    {.id = 1038, .kind = kEdit, .x = 167, .y = 175, .width = 25, .height = 12, .flags = kValue},
    {.kind = kLabel, .x = 203, .y = 177, .width = 6, .height = 8, .text = "4"},
    {.id = 1039, .kind = kEdit, .x = 210, .y = 175, .width = 25, .height = 12, .flags = kValue},

    // Thresholds the identification characters encode, in the right column.
    {.id = 1065, .kind = kLabel, .x = 254, .y = 151, .width = 73, .height = 8,
     .text = "Max Dischg Temp"},
    {.id = 1053, .kind = kEdit, .x = 329, .y = 149, .width = 40, .height = 12, .flags = kValue},
    {.kind = kLabel, .x = 371, .y = 151, .width = 12, .height = 8, .text = "°C"},
    {.id = 1064, .kind = kLabel, .x = 254, .y = 167, .width = 73, .height = 8,
     .text = "Max Dischg Curr"},
    {.id = 1054, .kind = kEdit, .x = 329, .y = 165, .width = 40, .height = 12, .flags = kValue},
    {.kind = kLabel, .x = 371, .y = 167, .width = 16, .height = 8, .text = "mA"},
    {.id = 1070, .kind = kLabel, .x = 254, .y = 183, .width = 73, .height = 8,
     .text = "Very Low Voltage"},
    {.id = 1033, .kind = kEdit, .x = 329, .y = 181, .width = 40, .height = 12, .flags = kValue},
    {.kind = kLabel, .x = 371, .y = 183, .width = 12, .height = 8, .text = "V"},
};

// The template is 411 x 199, and group box 1019 spans x 2 to 409 and y 0 to 197, inside it. The
// column edits start at x 66, 188 and 329 and are 40 wide, so they end at 106, 228 and 369; each
// unit label starts 2 further on, at 108, 230 and 371. Rows start at y 53 and step by 16, so the
// six rows sit at 53, 69, 85, 101, 117 and 133. Each label sits 2 below its edit, which centres
// the 8-high text in the 12-high edit, since 2 + 8 + 2 = 12.
constexpr gui::DialogTemplate kTemplate = {
    .id = 142,
    .caption = "",
    .width = 411,
    .height = 199,
    .fontFace = "MS Shell Dlg",
    .fontPoints = 9,
    .style = gui::kChildStyle,
    .controls = kControls,
};
}  // namespace

// The object is constexpr at namespace scope, so the reference stays valid for the whole program
// and every call returns the same template.
const gui::DialogTemplate& BatteryPanelTemplate() { return kTemplate; }

}  // namespace resources
