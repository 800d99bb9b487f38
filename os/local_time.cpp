/*
 * Reads the system clock once and splits it with localtime_r. The milliseconds are the same
 * reading modulo 1000, moved into 0 to 999 when a time before the epoch makes them negative.
 */
#include "os/local_time.h"

#include <chrono>
#include <ctime>

namespace os {

LocalTime CurrentLocalTime() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm parts{};
  localtime_r(&seconds, &parts);
  // tm_year counts from 1900 and tm_mon from 0, hence the offsets.
  return LocalTime{parts.tm_year + 1900, parts.tm_mon + 1,
                   parts.tm_wday,        parts.tm_mday,
                   parts.tm_hour,        parts.tm_min,
                   parts.tm_sec,         static_cast<int>(ms < 0 ? ms + 1000 : ms)};
}

}  // namespace os
