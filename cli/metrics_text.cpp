/*
 * Renders one scrape of battery and exporter state as Prometheus text or OpenMetrics.
 * RenderMetrics opens one Family per metric in a fixed order and feeds it samples. Each Family
 * buffers its samples and, when its scope ends, appends its HELP and TYPE header and those samples
 * to the shared output string, or nothing if it got no sample. PerBattery and Bits add a battery's
 * sample only when that field's reading state is OK, so an unread field is left out rather than
 * shown with a stale value. NegotiateMetricsFormat and MetricsContentType pair the format with the
 * HTTP Accept and Content-Type headers.
 */
#include "cli/metrics_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <span>

namespace cli {
namespace {

using interp::BatteryField;
using interp::BatteryInfo;

// A bit position within a 16-bit word and the label value that names it.
struct Bit {
  int bit;
  const char* name;
};

// The documented bits of the Smart Battery status and mode words, as label values.
constexpr Bit kStatusBits[] = {
    {15, "over_charged_alarm"},
    {14, "terminate_charge_alarm"},
    {12, "over_temperature_alarm"},
    {11, "terminate_discharge_alarm"},
    {9, "remaining_capacity_alarm"},
    {8, "remaining_time_alarm"},
    {7, "initialized"},
    {6, "discharging"},
    {5, "fully_charged"},
    {4, "fully_discharged"},
};
constexpr Bit kModeBits[] = {
    {15, "capacity_mode"},
    {14, "charger_mode"},
    {13, "alarm_mode"},
    {9, "primary_battery"},
    {8, "charge_controller_enabled"},
    {7, "condition_flag"},
    {1, "primary_battery_support"},
    {0, "internal_charge_controller"},
};
// The EC's throttle status byte.
constexpr Bit kThrottleBits[] = {
    {0, "battery1_current"},
    {1, "battery2_current"},
    {2, "temperature"},
};

// std::to_chars without a precision writes the shortest text that reads back to the same double,
// such as "12.5"; 32 characters hold any double in that form.
void AppendNumber(std::string& out, double value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

// Integers are printed without a decimal point; 24 characters hold any 64-bit long.
void AppendNumber(std::string& out, long value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

// A label value: UTF-8, with backslash, double quote and line feed escaped; other control
// characters (battery names are raw bytes) become '?'.
void AppendLabelValue(std::string& out, std::string_view latin1) {
  // Each byte is taken as a Latin-1 code point. Bytes 0x80 and above become two UTF-8 bytes; for
  // example 0xE9 becomes 0xC3 0xA9.
  for (const char c : latin1) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '"') {
      out += "\\\"";
    } else if (c == '\n') {
      out += "\\n";
    } else if (byte < 0x20 || byte == 0x7F) {
      out += '?';
    } else if (byte < 0x80) {
      out += c;
    } else {
      out += static_cast<char>(0xC0 | (byte >> 6));
      out += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
}

std::string Latin1(const std::wstring& text) {
  std::string out;
  out.reserve(text.size());
  // One byte per character; characters above 0xFF become '?'.
  for (const wchar_t c : text) out += static_cast<char>(c <= 0xFF ? c : '?');
  return out;
}

using Labels = std::initializer_list<std::pair<const char*, std::string_view>>;

// One metric family: its samples are gathered first, and a family without a sample is left out
// whole (no header for a value nobody could read).
class Family {
 public:
  // Keeps a reference to `out` and raw name pointers, so the strings must outlive the Family.
  // Output order follows destruction order, which is why RenderMetrics gives most families a block
  // of their own.
  Family(std::string& out, MetricsFormat format, const char* name, const char* help,
         const char* type)
      : out_(out), format_(format), name_(name), type_(type), help_(help) {}
  ~Family() {
    if (samples_.empty()) return;
    const bool counter = std::string_view(type_) == "counter";
    // OpenMetrics names a counter's family without the _total its samples carry.
    std::string_view family = name_;
    // Strips the 6 characters of "_total", which every counter name here ends with. Example:
    // "packwatch_refreshes_total" becomes family "packwatch_refreshes"; the text format keeps the
    // full name.
    if (counter && format_ == MetricsFormat::kOpenMetrics) family.remove_suffix(6);
    out_ += "# HELP ";
    out_ += family;
    out_ += ' ';
    out_ += help_;
    out_ += "\n# TYPE ";
    out_ += family;
    out_ += ' ';
    out_ += type_;
    out_ += '\n';
    out_ += samples_;
  }
  Family(const Family&) = delete;
  Family& operator=(const Family&) = delete;

  template <typename Number>
  void Sample(Labels labels, Number value) {
    samples_ += name_;
    if (labels.size() != 0) {
      samples_ += '{';
      bool first = true;
      for (const auto& [key, text] : labels) {
        if (!first) samples_ += ',';
        first = false;
        samples_ += key;
        samples_ += "=\"";
        AppendLabelValue(samples_, text);
        samples_ += '"';
      }
      samples_ += '}';
    }
    samples_ += ' ';
    AppendNumber(samples_, value);
    samples_ += '\n';
  }

 private:
  std::string& out_;
  MetricsFormat format_;
  const char* name_;
  const char* type_;
  const char* help_;
  std::string samples_;
};

// The series cell count of "%XS%XP"; 4 (every cell) when the text says nothing.
std::size_t SeriesCells(const std::wstring& packConfig) {
  std::size_t cells = 0;
  std::size_t i = 0;
  for (; i < packConfig.size(); ++i) {
    const wchar_t c = packConfig[i];
    int digit = -1;
    if (c >= L'0' && c <= L'9') digit = c - L'0';
    if (c >= L'A' && c <= L'F') digit = c - L'A' + 10;
    if (digit < 0) break;
    cells = cells * 16 + static_cast<std::size_t>(digit);
  }
  if (i == 0 || i >= packConfig.size() || packConfig[i] != L'S' || cells == 0 || cells > 4)
    return 4;
  return cells;
}

// Label values for battery index 0 and 1.
const char* const kBatteryLabel[2] = {"1", "2"};

// Every battery's value of one field, each only when its reading is ok.
template <typename Value>
void PerBattery(std::string& out, MetricsFormat format, const MetricsSnapshot& s, const char* name,
                const char* help, BatteryField field, Value value) {
  // Every value is converted to double; a missing battery (nullopt) gives no sample.
  Family family(out, format, name, help, "gauge");
  for (int b = 0; b < 2; ++b) {
    const std::optional<BatteryInfo>& info = s.batteries[b];
    if (!info || !info->states.IsOk(field)) continue;
    family.Sample({{"battery", kBatteryLabel[b]}}, static_cast<double>(value(*info)));
  }
}

// One 0/1 sample per listed bit per battery, read from the member that `word` points to. Example:
// batteryStatus 0x00C0 sets "initialized" (bit 7) and "discharging" (bit 6).
void Bits(std::string& out, MetricsFormat format, const MetricsSnapshot& s, const char* name,
          const char* help, BatteryField field, std::span<const Bit> bits,
          std::uint16_t BatteryInfo::*word) {
  Family family(out, format, name, help, "gauge");
  for (int b = 0; b < 2; ++b) {
    const std::optional<BatteryInfo>& info = s.batteries[b];
    if (!info || !info->states.IsOk(field)) continue;
    for (const Bit& bit : bits) {
      family.Sample({{"battery", kBatteryLabel[b]}, {"bit", bit.name}},
                    static_cast<long>(((*info).*word >> bit.bit) & 1));
    }
  }
}

}  // namespace

std::string_view MetricsContentType(MetricsFormat format) {
  return format == MetricsFormat::kOpenMetrics
             ? "application/openmetrics-text; version=1.0.0; charset=utf-8"
             : "text/plain; version=0.0.4; charset=utf-8";
}

// Any Accept value that mentions openmetrics selects OpenMetrics, whatever its q-value; anything
// else gets the text format.
MetricsFormat NegotiateMetricsFormat(std::string_view accept) {
  return accept.find("application/openmetrics-text") != std::string_view::npos
             ? MetricsFormat::kOpenMetrics
             : MetricsFormat::kText;
}

// The tests run in order, so a line naming both I2C and SMBus counts as "i2c". Any line containing
// ": " falls into "sysfs".
std::string ReadErrorReason(std::string_view line) {
  if (line.find("I2C") != std::string_view::npos) return "i2c";
  if (line.find("SMBus") != std::string_view::npos) return "smbus_busy";
  if (line.find("power_supply") != std::string_view::npos || line.find(": ") != line.npos)
    return "sysfs";
  return "read_failed";
}

std::string RenderMetrics(const MetricsSnapshot& s, const ScrapeFigures& scrape,
                          MetricsFormat format) {
  std::string out;
  // 8192 is only a capacity hint to avoid early reallocations.
  out.reserve(8192);
  const MetricsFormat f = format;

  {
    Family info(out, f, "packwatch_info",
                "The machine read, the way to its EC and the EC's version (always 1).", "gauge");
    // Always exactly one sample with value 1; the information is carried in the labels.
    info.Sample({{"machine_kind", s.machineKind},
                 {"machine", s.machineName},
                 {"backend", s.backend},
                 {"ec_version", s.ecVersion},
                 {"chip_id", s.chipId}},
                1L);
  }
  {
    Family pack(out, f, "packwatch_battery_info",
                "The pack's identity as its gauge reports it (always 1 while present).", "gauge");
    for (int b = 0; b < 2; ++b) {
      const std::optional<BatteryInfo>& i = s.batteries[b];
      // Only a fully read pack gets a sample. A field that failed to read becomes an empty label
      // value, so the series keeps the same label set.
      if (!i || i->states.pack != interp::ReadingState::kOk) continue;
      const auto text = [&](BatteryField field, const std::wstring& value) {
        return i->states.IsOk(field) ? Latin1(value) : std::string();
      };
      const std::string name = text(BatteryField::kManufacturerName, i->manufacturerName);
      const std::string device = text(BatteryField::kDeviceName, i->deviceName);
      const std::string chemistry = text(BatteryField::kDeviceChemistry, i->deviceChemistry);
      const std::string config = text(BatteryField::kPackConfig, i->packConfigText);
      const std::string serial = i->states.IsOk(BatteryField::kSerialNumber)
                                     ? Latin1(interp::SerialNumberText(*i))
                                     : std::string();
      pack.Sample({{"battery", kBatteryLabel[b]},
                   {"manufacturer_name", name},
                   {"device_name", device},
                   {"chemistry", chemistry},
                   {"serial_number", serial},
                   {"pack_config", config}},
                  1L);
    }
  }
  {
    Family present(out, f, "packwatch_battery_present",
                   "1 while a pack is in the bay, 0 when the bay is empty.", "gauge");
    for (int b = 0; b < 2; ++b) {
      const std::optional<BatteryInfo>& i = s.batteries[b];
      // An unreadable pack gives no sample; any other pack state other than OK gives 0.
      if (!i || i->states.pack == interp::ReadingState::kUnreadable) continue;
      present.Sample({{"battery", kBatteryLabel[b]}},
                     i->states.pack == interp::ReadingState::kOk ? 1L : 0L);
    }
  }
  // Dividing by 1000 gives the units the names carry. Example: a voltage of 12450 becomes 12.45.
  PerBattery(out, f, s, "packwatch_battery_voltage_volts", "The pack's voltage.",
             BatteryField::kVoltage, [](const BatteryInfo& i) { return i.voltage / 1000.0; });
  PerBattery(out, f, s, "packwatch_battery_current_amperes",
             "The pack's current, negative while discharging.", BatteryField::kCurrent,
             [](const BatteryInfo& i) { return i.current / 1000.0; });
  PerBattery(out, f, s, "packwatch_battery_average_current_amperes",
             "The pack's one-minute average current.", BatteryField::kAverageCurrent,
             [](const BatteryInfo& i) { return i.averageCurrent / 1000.0; });
  PerBattery(out, f, s, "packwatch_battery_temperature_celsius", "The pack's temperature.",
             BatteryField::kTemperature,
             [](const BatteryInfo& i) { return std::round(i.temperature * 10.0) / 10.0; });
  PerBattery(out, f, s, "packwatch_battery_state_of_charge_ratio",
             "Relative state of charge (0 to 1).", BatteryField::kRelativeStateOfCharge,
             [](const BatteryInfo& i) { return i.relativeStateOfCharge / 100.0; });
  PerBattery(out, f, s, "packwatch_battery_absolute_state_of_charge_ratio",
             "Absolute state of charge against the design capacity (0 to 1).",
             BatteryField::kAbsoluteStateOfCharge,
             [](const BatteryInfo& i) { return i.absoluteStateOfCharge / 100.0; });
  PerBattery(out, f, s, "packwatch_battery_remaining_capacity_coulombs",
             "Remaining capacity (1 mAh = 3.6 C).", BatteryField::kRemainingCapacity,
             [](const BatteryInfo& i) { return i.remainingCapacity * 3.6; });
  PerBattery(out, f, s, "packwatch_battery_full_charge_capacity_coulombs",
             "Full charge capacity (1 mAh = 3.6 C).", BatteryField::kFullChargeCapacity,
             [](const BatteryInfo& i) { return i.fullChargeCapacity * 3.6; });
  PerBattery(out, f, s, "packwatch_battery_design_capacity_coulombs",
             "Design capacity (1 mAh = 3.6 C).", BatteryField::kDesignCapacity,
             [](const BatteryInfo& i) { return i.designCapacity * 3.6; });
  PerBattery(out, f, s, "packwatch_battery_design_voltage_volts", "Design voltage.",
             BatteryField::kDesignVoltage,
             [](const BatteryInfo& i) { return i.designVoltage / 1000.0; });
  PerBattery(out, f, s, "packwatch_battery_charging_voltage_volts",
             "The voltage the pack asks its charger for.", BatteryField::kChargingVoltage,
             [](const BatteryInfo& i) { return i.chargingVoltage / 1000.0; });
  PerBattery(out, f, s, "packwatch_battery_charging_current_amperes",
             "The current the pack asks its charger for.", BatteryField::kChargingCurrent,
             [](const BatteryInfo& i) { return i.chargingCurrent / 1000.0; });
  PerBattery(out, f, s, "packwatch_battery_run_time_to_empty_seconds",
             "Predicted run time at the present rate of discharge.", BatteryField::kRunTimeToEmpty,
             [](const BatteryInfo& i) { return i.runTimeToEmpty * 60.0; });
  PerBattery(out, f, s, "packwatch_battery_cycles", "Charge cycles the pack has counted.",
             BatteryField::kCycleCount, [](const BatteryInfo& i) { return i.cycleCount; });
  PerBattery(out, f, s, "packwatch_battery_charging", "1 while the pack is being charged.",
             BatteryField::kCharging, [](const BatteryInfo& i) { return i.charging ? 1 : 0; });
  {
    Family cells(out, f, "packwatch_battery_cell_voltage_volts", "The voltage of each series cell.",
                 "gauge");
    for (int b = 0; b < 2; ++b) {
      const std::optional<BatteryInfo>& i = s.batteries[b];
      if (!i) continue;
      // Only the cells the pack config names are considered. The cell fields are reached by adding
      // c to kCellVoltage1, and each cell is still filtered on its own state.
      const std::size_t count = SeriesCells(i->packConfigText);
      static const char* const kCell[] = {"1", "2", "3", "4"};
      for (std::size_t c = 0; c < count; ++c) {
        const auto field =
            static_cast<BatteryField>(static_cast<int>(BatteryField::kCellVoltage1) + c);
        if (!i->states.IsOk(field)) continue;
        cells.Sample({{"battery", kBatteryLabel[b]}, {"cell", kCell[c]}},
                     i->cellVoltage[c] / 1000.0);
      }
    }
  }
  Bits(out, f, s, "packwatch_battery_status_bit", "The pack's BatteryStatus bits (0 or 1).",
       BatteryField::kBatteryStatus, kStatusBits, &BatteryInfo::batteryStatus);
  PerBattery(out, f, s, "packwatch_battery_status_error_code",
             "The error code of BatteryStatus (0 OK, 1 busy, ... 7 unknown).",
             BatteryField::kBatteryStatus,
             [](const BatteryInfo& i) { return i.batteryStatus & 0x7; });
  Bits(out, f, s, "packwatch_battery_mode_bit", "The pack's BatteryMode bits (0 or 1).",
       BatteryField::kBatteryMode, kModeBits, &BatteryInfo::batteryMode);
  {
    Family temperature(out, f, "packwatch_battery_throttle_temperature_celsius",
                       "The temperature above which the EC throttles for this pack.", "gauge");
    for (int b = 0; b < 2; ++b) {
      const std::optional<BatteryInfo>& i = s.batteries[b];
      // Also skipped when identityUnavailable is set, even if the field itself read OK.
      if (!i || i->identityUnavailable || !i->states.IsOk(BatteryField::kThrottleTemperature))
        continue;
      temperature.Sample({{"battery", kBatteryLabel[b]}},
                         static_cast<long>(i->throttleTemperature));
    }
  }
  {
    Family pass(out, f, "packwatch_battery_health_pass",
                "The health verdict: 1 PASS, 0 FAIL; no sample when no check is possible.",
                "gauge");
    // Both families share one block, so they are destroyed in reverse order and this family's text
    // lands in `out` before the pass family's.
    Family threshold(out, f, "packwatch_battery_health_cycle_threshold",
                     "The cycle-count threshold of the pack's health table row.", "gauge");
    for (int b = 0; b < 2; ++b) {
      // A negative verdict means no check was possible, so neither the verdict nor the threshold
      // is emitted for that battery.
      if (s.healthVerdict[b] < 0) continue;
      pass.Sample({{"battery", kBatteryLabel[b]}}, static_cast<long>(s.healthVerdict[b]));
      threshold.Sample({{"battery", kBatteryLabel[b]}}, static_cast<long>(s.healthThreshold[b]));
    }
  }
  // The family is only written when AC state is known.
  if (s.acOnline) {
    Family ac(out, f, "packwatch_ac_online", "1 while AC power is plugged.", "gauge");
    ac.Sample({}, *s.acOnline ? 1L : 0L);
  }
  if (s.throttleStatus) {
    Family throttle(out, f, "packwatch_throttle_status_bit",
                    "The EC's CPU throttle status bits (0 or 1).", "gauge");
    for (const Bit& bit : kThrottleBits)
      throttle.Sample({{"bit", bit.name}}, static_cast<long>((*s.throttleStatus >> bit.bit) & 1));
  }
  {
    Family errors(out, f, "packwatch_read_errors_total",
                  "Failed reads since the exporter started, by battery and reason.", "counter");
    // One sample per (battery, reason) key of readErrors.
    for (const auto& [key, count] : s.readErrors)
      errors.Sample({{"battery", key.first}, {"reason", key.second}}, count);
  }
  {
    Family refreshes(out, f, "packwatch_refreshes_total", "Completed refreshes of both batteries.",
                     "counter");
    refreshes.Sample({}, s.refreshes);
  }
  {
    Family timeouts(out, f, "packwatch_refresh_timeouts_total",
                    "Refreshes the EC did not finish in time; the data stay as they were.",
                    "counter");
    timeouts.Sample({}, s.refreshTimeouts);
  }
  {
    Family busy(out, f, "packwatch_ec_busy_refreshes_total",
                "Refreshes skipped because another program held the EC.", "counter");
    busy.Sample({}, s.busyRefreshes);
  }
  // A value of 0 means no refresh has completed yet, so the three refresh families are left out.
  if (s.lastRefreshSeconds > 0) {
    {
      Family last(out, f, "packwatch_last_refresh_timestamp_seconds",
                  "Unix time of the last completed refresh.", "gauge");
      last.Sample({}, s.lastRefreshSeconds);
    }
    {
      Family age(out, f, "packwatch_last_refresh_age_seconds",
                 "How old the data of this scrape are.", "gauge");
      // Clamped at 0 so that a clock set back never produces a negative age.
      age.Sample({}, scrape.nowSeconds > s.lastRefreshSeconds
                         ? scrape.nowSeconds - s.lastRefreshSeconds
                         : 0.0);
    }
    {
      Family duration(out, f, "packwatch_refresh_duration_seconds",
                      "How long the last refresh of both batteries took.", "gauge");
      duration.Sample({}, s.lastRefreshDurationSeconds);
    }
  }
  {
    Family duration(out, f, "packwatch_scrape_duration_seconds",
                    "Our own time for the previous /metrics answer.", "gauge");
    // Timing of the previous answer, since this answer's own duration is not yet known while it is
    // being built.
    duration.Sample({}, scrape.lastScrapeDurationSeconds);
  }
  {
    Family scrapes(out, f, "packwatch_scrapes_total", "/metrics answers before this one.",
                   "counter");
    scrapes.Sample({}, scrape.scrapes);
  }
  // OpenMetrics output must end with this "# EOF" line; the text format has no terminator.
  if (format == MetricsFormat::kOpenMetrics) out += "# EOF\n";
  return out;
}

}  // namespace cli
