// Sets a chart up as the monitor draws it (formats::kMonitorChart); the monitor window, the
// chart benchmark and the chart preview all set a chart up with this.
#pragma once

#include "monitor/oscope_ctrl.h"

namespace monitor {

void SetUpMonitorChart(COScopeCtrl& chart);

}  // namespace monitor
