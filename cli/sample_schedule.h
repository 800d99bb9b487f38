// The timing of `log`: a fixed-rate schedule, and what the run saw, for the summary at its end.
#pragma once

#include "interp/battery_info.h"

#include <chrono>
#include <string>

namespace cli {

// Sample k is due at start + k x interval, whatever the reads cost. A sample that begins more
// than a tenth of the interval after its due time is late: it is taken at once, and the next
// sample is due at the first slot after it, so samples that fell behind never come in a bunch.
class SampleSchedule {
 public:
  using Clock = std::chrono::steady_clock;
  SampleSchedule(Clock::time_point start, Clock::duration interval)
      : start_(start), interval_(interval) {}

  // When the next sample is due.
  Clock::time_point due() const { return start_ + slot_ * interval_; }
  // The next sample began at `at` (at or after due()). True when it is late.
  bool Begin(Clock::time_point at);
  long late() const { return late_; }

 private:
  Clock::time_point start_;
  Clock::duration interval_;
  long slot_ = 0;
  long late_ = 0;
};

// Minimum, mean and maximum of voltage, current and temperature per battery, over the samples in
// which each was read.
class RunSummary {
 public:
  void Add(const interp::BatteryInfo& battery1, const interp::BatteryInfo& battery2);
  // "packwatch-cli log: 12 samples, 1 late; battery1 voltage_mv 12001/12010.5/12020, ...;
  // battery2 not read"
  std::string Line(long samples, long late) const;

 private:
  struct Range {
    long count = 0;
    double min = 0.0;
    double max = 0.0;
    double sum = 0.0;
    void Add(double value);
    std::string Text(int decimals) const;
  };
  struct Battery {
    Range voltage;
    Range current;
    Range temperature;
  };
  Battery batteries_[2];
};

}  // namespace cli
