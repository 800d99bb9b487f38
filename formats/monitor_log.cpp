/*
 * Writes the monitor's plain-text log: a header of plus-sign borders and column titles, then one
 * fixed-width line per sample for battery 1 and, when present, battery 2, each line ending in CR
 * LF. MonitorLog owns a stdio stream opened for appending. Open must succeed before WriteLine,
 * which otherwise returns bad_file_descriptor; Close or the destructor releases the stream. The
 * header is written only when Open creates the file, so an existing log keeps its header and gains
 * new lines.
 */
#include "formats/monitor_log.h"

#include "os/system_error.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <ctime>

namespace formats {
namespace {

// Header lines 2 and 3 of each form; lines 1 and 4 are plus signs of the same width.
constexpr char kOneBatteryTitles[] =
    "+                   |                                                  Charge     Charge     "
    "Remain      Full Charge    Cycle |\n";
constexpr char kOneBatteryColumns[] =
    "+ Counter + H: M: S |   Percentage  Voltage    Current    Temperature  Voltage    Current    "
    "Capacity    Capacity       Count |\n";
constexpr char kTwoBatteryTitles[] =
    "+     Battery 1     |                                                  Charge     Charge     "
    "Remain      Full Charge    Cycle ||   Battery 2                                      Charge   "
    "  Charge     Remain      Full Charge    Cycle |\n";
constexpr char kTwoBatteryColumns[] =
    "+ Counter + H: M: S |   Percentage  Voltage    Current    Temperature  Voltage    Current    "
    "Capacity    Capacity       Count ||   Percentage  Voltage    Current    Temperature  Voltage  "
    "  Current    Capacity    Capacity       Count |\n";
// Border widths for the one-battery and two-battery headers; which header is used is decided once,
// when the file is created.
constexpr std::size_t kOneBatteryWidth = 127;
constexpr std::size_t kTwoBatteryWidth = 234;

constexpr char kBatteryColumnsFormat[] =
    "%3d%%        %5dmV    %5dmA      %2.1foC     %5dmV    %4dmA    %5dmAh    %5dmAh       %3d";

std::string BatteryColumns(const interp::BatteryInfo& b) {
  char buffer[160];
  const int length =
      std::snprintf(buffer, sizeof buffer, kBatteryColumnsFormat, int{b.relativeStateOfCharge},
                    int{b.voltage}, int{b.current}, static_cast<double>(b.temperature),
                    int{b.chargingVoltage}, int{b.chargingCurrent}, int{b.remainingCapacity},
                    int{b.fullChargeCapacity}, int{b.cycleCount});
  // snprintf returns the untruncated length. When that does not fit the buffer, only the bytes
  // actually written, without the terminator, are kept.
  return std::string(buffer, static_cast<std::size_t>(length) < sizeof buffer
                                 ? static_cast<std::size_t>(length)
                                 : sizeof buffer - 1);
}

}  // namespace

// The log holds "\r\n" wherever the text has "\n".
std::string WithCrLf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

LogTime CurrentLogTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // Any failure of time or localtime_r gives a default LogTime instead of a partial one.
  if (now == static_cast<std::time_t>(-1) || localtime_r(&now, &local) == nullptr) return {};
  return {local.tm_hour, local.tm_min, local.tm_sec};
}

std::string LogHeader(bool twoBatteries) {
  const std::size_t width = twoBatteries ? kTwoBatteryWidth : kOneBatteryWidth;
  const std::string border = std::string(width, '+') + "\n";
  return border + (twoBatteries ? kTwoBatteryTitles : kOneBatteryTitles) +
         (twoBatteries ? kTwoBatteryColumns : kOneBatteryColumns) + border;
}

std::string LogLine(int counter, const LogTime& time, const interp::BatteryInfo& battery1,
                    const interp::BatteryInfo& battery2) {
  char head[64];
  const int length = std::snprintf(head, sizeof head, "[%8d] %2d:%2d:%2d     ", counter, time.hour,
                                   time.minute, time.second);
  std::string line(head, static_cast<std::size_t>(length) < sizeof head
                             ? static_cast<std::size_t>(length)
                             : sizeof head - 1);
  line += BatteryColumns(battery1);
  // Battery 2's columns follow a "||" separator only when battery 2 is present.
  if (battery2.present) line += "    ||    " + BatteryColumns(battery2);
  line += "\n";
  return line;
}

MonitorLog::~MonitorLog() { Close(); }

std::error_code MonitorLog::Open(const std::filesystem::path& path, bool battery2Present) {
  Close();
  // An existing file is opened for appending; only when that fails is the file created or
  // truncated and a header written.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  bool created = false;
  if (fd < 0) {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return os::LastSystemError();
    created = true;
  }
  // If fdopen fails, the descriptor is closed here, because no stream owns it yet.
  file_ = ::fdopen(fd, "ab");
  if (file_ == nullptr) {
    const std::error_code error = os::LastSystemError();
    ::close(fd);
    return error;
  }
  if (created) {
    // The counter restarts at 1 only for a new file; appending keeps counter_'s current value.
    counter_ = 1;
    const std::string header = WithCrLf(LogHeader(battery2Present));
    if (std::fwrite(header.data(), 1, header.size(), file_) != header.size() ||
        std::fflush(file_) != 0) {
      const std::error_code error = os::LastSystemError();
      Close();
      return error;
    }
  }
  return {};
}

std::error_code MonitorLog::WriteLine(const LogTime& time, const interp::BatteryInfo& battery1,
                                      const interp::BatteryInfo& battery2) {
  if (file_ == nullptr) return std::make_error_code(std::errc::bad_file_descriptor);
  const std::string line = WithCrLf(LogLine(counter_, time, battery1, battery2));
  errno = 0;
  const bool written =
      std::fwrite(line.data(), 1, line.size(), file_) == line.size() && std::fflush(file_) == 0;
  // The counter advances even when the write fails, so the next line's number still counts this
  // attempt.
  ++counter_;
  return written ? std::error_code{} : os::LastSystemError();
}

std::error_code MonitorLog::Close() {
  if (file_ == nullptr) return {};
  errno = 0;
  const int result = std::fclose(file_);
  // file_ is cleared before the result is returned, so a second Close, or the destructor after it,
  // does nothing.
  file_ = nullptr;
  return result == 0 ? std::error_code{} : os::LastSystemError();
}

}  // namespace formats
