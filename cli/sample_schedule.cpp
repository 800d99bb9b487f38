/*
 * Keeps the timing of `log` and the figures for its closing summary. The caller waits for due(),
 * then passes the actual start to SampleSchedule::Begin, which counts late samples and moves the
 * slot on. RunSummary::Add folds each sample's readable values into per-battery ranges, which Line
 * renders after the run.
 */
#include "cli/sample_schedule.h"

#include "interp/reading_state.h"

#include <algorithm>
#include <cstdio>

namespace cli {

bool SampleSchedule::Begin(Clock::time_point at) {
  // With a 1 s interval, a start 150 ms after due is late; one 100 ms after is not.
  const bool late = at - due() > interval_ / 10;
  if (late) ++late_;
  // The next slot after `at`: one on when on time, further when reads ran past slots.
  const long passed = static_cast<long>((at - start_) / interval_);
  // With a 1 s interval and slot_ 1, a start at start+3.4 s gives passed 3 (duration division
  // truncates), so slot_ becomes 4 and slots 2 and 3 are skipped.
  slot_ = std::max(slot_ + 1, passed + 1);
  return late;
}

void RunSummary::Range::Add(double value) {
  // The first value sets both bounds, so the zeroed defaults never reach min or max.
  min = count == 0 ? value : std::min(min, value);
  max = count == 0 ? value : std::max(max, value);
  sum += value;
  ++count;
}

std::string RunSummary::Range::Text(int decimals) const {
  char text[96];
  // The mean gets one decimal more than min and max, e.g. 12001/12010.5/12020; count must be
  // non-zero, which Line ensures.
  std::snprintf(text, sizeof text, "%.*f/%.*f/%.*f", decimals, min, decimals + 1,
                sum / static_cast<double>(count), decimals, max);
  return text;
}

void RunSummary::Add(const interp::BatteryInfo& battery1, const interp::BatteryInfo& battery2) {
  const interp::BatteryInfo* infos[] = {&battery1, &battery2};
  for (int i = 0; i < 2; ++i) {
    const interp::BatteryInfo& info = *infos[i];
    Battery& battery = batteries_[i];
    using Field = interp::BatteryField;
    // Only fields read without error count, so the three ranges of one battery can have different
    // counts.
    if (info.states.IsOk(Field::kVoltage)) battery.voltage.Add(info.voltage);
    if (info.states.IsOk(Field::kCurrent)) battery.current.Add(info.current);
    if (info.states.IsOk(Field::kTemperature)) battery.temperature.Add(info.temperature);
  }
}

std::string RunSummary::Line(long samples, long late) const {
  std::string line = "packwatch-cli log: " + std::to_string(samples) + " samples, " +
                     std::to_string(late) + " late";
  for (int i = 0; i < 2; ++i) {
    const Battery& battery = batteries_[i];
    line += "; battery" + std::to_string(i + 1);
    bool any = false;
    const std::pair<const char*, const Range*> ranges[] = {{"voltage_mv", &battery.voltage},
                                                           {"current_ma", &battery.current},
                                                           {"temperature_c", &battery.temperature}};
    for (const auto& [name, range] : ranges) {
      if (range->count == 0) continue;
      // Temperature gets one decimal; voltage and current get none.
      line += std::string(any ? ", " : " ") + name + " " +
              range->Text(range == &battery.temperature ? 1 : 0);
      any = true;
    }
    if (!any) line += " not read";
  }
  return line + " (min/mean/max)";
}

}  // namespace cli
