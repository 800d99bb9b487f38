// How the monitor's strip chart is drawn: the global scale, the axis units and, for each
// channel, its line name and scale. Plain data; monitor/monitor_chart_setup.h applies it to the
// chart.
#pragma once

#include <array>
#include <string_view>

namespace formats {

struct ChartScale {
  double lower = 0.0;
  double upper = 0.0;
};

struct ChartChannel {
  std::string_view name;  // the line's name in the legend
  ChartScale scale;       // in the channel's own unit: °C, mV, mA, throttle step
};

struct ChartSetup {
  ChartScale scale;  // the Y axis' labels
  std::string_view xUnits;
  std::string_view yUnits;
  // In the chart's channel order: temperature, voltage, current, throttle.
  std::array<ChartChannel, 4> channels;
};

inline constexpr ChartSetup kMonitorChart = {
    .scale = {0.0, 50.0},
    .xUnits = "",
    .yUnits = "",
    .channels = {{
        {"Temperature", {0.0, 50.0}},
        {"Voltage", {0.0, 20000.0}},
        {"Current", {-2000.0, 3000.0}},
        {"Throttle", {0.0, 50.0}},
    }},
};

}  // namespace formats
