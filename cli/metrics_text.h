// The readings of one refresh as Prometheus metrics: the text exposition format (version 0.0.4)
// and OpenMetrics 1.0. Plain C++ over battery records; the HTTP side lives in serve_command.
//
// A value whose reading is not ok (absent, unreadable, not provided) has no sample at all:
// a scraper sees the series vanish, never a made-up 0.
#pragma once

#include "interp/battery_info.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace cli {

// What a refresh left for the scrapes. Built on the refresh thread, read by any number of
// scrapes at once (immutable once published).
struct MetricsSnapshot {
  // The machine and the way to its EC.
  std::string machineKind;  // "virtual" or "host"
  std::string machineName;
  std::string backend;  // i2c, i2c-pci, mailbox, window, host
  std::string ecVersion;
  std::string chipId;
  bool host = false;  // the kernel's batteries: no throttle status byte

  std::array<std::optional<interp::BatteryInfo>, 2> batteries;  // empty before the first refresh
  std::array<int, 2> healthVerdict{-1, -1};                     // -1 none, 0 FAIL, 1 PASS
  std::array<std::int32_t, 2> healthThreshold{0, 0};            // cycle-count threshold
  std::optional<bool> acOnline;
  std::optional<std::uint8_t> throttleStatus;

  // Counters since the exporter started.
  long refreshes = 0;
  long refreshTimeouts = 0;  // the worker did not finish a refresh in time (a hung EC)
  long busyRefreshes = 0;    // skipped: another process held the EC
  // Failed reads by (battery "1"/"2", reason); see ReadErrorReason.
  std::map<std::pair<std::string, std::string>, long> readErrors;

  double lastRefreshSeconds = 0;          // Unix time of the last completed refresh; 0: none yet
  double lastRefreshDurationSeconds = 0;  // how long it took
};

// Scrape-time figures: they change between two refreshes.
struct ScrapeFigures {
  double nowSeconds = 0;                 // Unix time of this scrape
  double lastScrapeDurationSeconds = 0;  // our own time for the previous /metrics answer
  long scrapes = 0;                      // answered before this one
};

enum class MetricsFormat { kText, kOpenMetrics };

// The Content-Type header of each format.
std::string_view MetricsContentType(MetricsFormat format);
// OpenMetrics when the Accept header names it, else the text format.
MetricsFormat NegotiateMetricsFormat(std::string_view accept);

// A short, stable label value for one line of ReadingStates::errors.
std::string ReadErrorReason(std::string_view errorLine);

// The whole /metrics answer.
std::string RenderMetrics(const MetricsSnapshot& snapshot, const ScrapeFigures& scrape,
                          MetricsFormat format);

}  // namespace cli
