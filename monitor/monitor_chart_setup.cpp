#include "monitor/monitor_chart_setup.h"

namespace monitor {

void SetUpMonitorChart(COScopeCtrl& chart) {
  chart.SetRange(0.0, 50.0);
  chart.SetLineRange(COScopeCtrl::kTemperature, 0.0, 50.0);
  chart.SetLineRange(COScopeCtrl::kVoltage, 0.0, 20000.0);
  chart.SetLineRange(COScopeCtrl::kCurrent, -2000.0, 3000.0);
  chart.SetLineRange(COScopeCtrl::kThrottle, 0.0, 50.0);
  chart.SetYUnits(QString());
  chart.SetXUnits(QString());
  chart.SetLineName(COScopeCtrl::kTemperature, QStringLiteral("Temperature"));
  chart.SetLineName(COScopeCtrl::kVoltage, QStringLiteral("Voltage"));
  chart.SetLineName(COScopeCtrl::kCurrent, QStringLiteral("Current"));
  chart.SetLineName(COScopeCtrl::kThrottle, QStringLiteral("Throttle"));
}

}  // namespace monitor
