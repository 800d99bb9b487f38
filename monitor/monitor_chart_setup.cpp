/*
 * Fills a chart's scale, units and per-line names from the formats table. The static asserts check
 * at compile time that the table's channels match the chart's line indices.
 */
#include "monitor/monitor_chart_setup.h"

#include "formats/monitor_chart.h"

#include <cstddef>
#include <string_view>

namespace monitor {
namespace {

using formats::kMonitorChart;

// The table lists the channels in the chart's order.
static_assert(kMonitorChart.channels.size() == kScopeLineCount);
// Each line index is checked against its channel name, so a table that lists the channels in
// another order stops the build.
static_assert(kMonitorChart.channels[COScopeCtrl::kTemperature].name == "Temperature");
static_assert(kMonitorChart.channels[COScopeCtrl::kVoltage].name == "Voltage");
static_assert(kMonitorChart.channels[COScopeCtrl::kCurrent].name == "Current");
static_assert(kMonitorChart.channels[COScopeCtrl::kThrottle].name == "Throttle");

QString Text(std::string_view text) {
  // The table text is taken as Latin-1, one byte per character.
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

void SetUpMonitorChart(COScopeCtrl& chart) {
  chart.SetRange(kMonitorChart.scale.lower, kMonitorChart.scale.upper);
  // Each channel's index in the table is used directly as the chart's line number, which the
  // asserts above confirm.
  for (std::size_t i = 0; i < kMonitorChart.channels.size(); ++i) {
    const formats::ChartScale& scale = kMonitorChart.channels[i].scale;
    chart.SetLineRange(static_cast<int>(i), scale.lower, scale.upper);
  }
  chart.SetYUnits(Text(kMonitorChart.yUnits));
  chart.SetXUnits(Text(kMonitorChart.xUnits));
  for (std::size_t i = 0; i < kMonitorChart.channels.size(); ++i)
    chart.SetLineName(static_cast<int>(i), Text(kMonitorChart.channels[i].name));
}

}  // namespace monitor
