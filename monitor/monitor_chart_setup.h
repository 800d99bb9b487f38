// The scales, units and line names the monitor's chart is drawn with; the monitor window, the
// chart benchmark and the chart preview all set a chart up with this.
#pragma once

#include "monitor/oscope_ctrl.h"

namespace monitor {

void SetUpMonitorChart(COScopeCtrl& chart);

}  // namespace monitor
