// The program's dialog templates, one per window, by template id.
#pragma once

#include "gui/dialog_template.h"

namespace resources {

const gui::DialogTemplate& MainWindowTemplate();    // 102: the main window
const gui::DialogTemplate& BatteryPanelTemplate();  // 142: one battery's panel
const gui::DialogTemplate& MonitorTemplate();       // 147: the monitor
const gui::DialogTemplate& SetRangeTemplate();      // 148: the chart's Y range
const gui::DialogTemplate& PowerWizTemplate();      // 149: Power Wiz

}  // namespace resources
