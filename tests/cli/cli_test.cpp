// packwatch-cli against a private virtual notebook per test: status equals the machine on every
// profile, the logs, the report, the EC commands, the health check, usage errors, an EC that
// cannot be reached, and Ctrl+C.
#include "cli/cli_session.h"
#include "formats/health_table.h"
#include "formats/monitor_log.h"
#include "formats/report_file.h"
#include "interp/battery_report.h"
#include "interp/file_text.h"
#include "os/folders.h"
#include "session/program_session.h"
#include "tests/cli/cli_test_support.h"
#include "tests/cli/json_reader.h"
#include "tests/support/scoped_folders.h"
#include "vnb/machine/identity.h"
#include "vnb/machine/profiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace clitest {
namespace {

using namespace std::chrono_literals;

// Four uppercase hex digits, zero-padded, so 0x1F becomes 001F; this is the form status is
// expected to use for chip ids, serials and status words.
std::string Hex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value);
  return text;
}

// Puts a carriage return before every line feed, turning expected text into the CRLF bytes the log
// writes; text that already holds \r\n would get a second \r.
std::string CrLf(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Reads the whole file as bytes; a file that cannot be opened reads as an empty string.
std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Binary mode keeps \r\n exactly as given, and the temporary stream closes, and so flushes, at the
// end of the statement.
void WriteAll(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Splits on \n only: a \r before it stays in the line, and a final newline does not add an empty
// line.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Fields of one CSV line; quoted fields may hold commas and doubled quotes.
std::vector<std::string> SplitCsv(const std::string& line) {
  // Starts with one empty field, so an empty line yields one empty field. As a trace, a,"b,""c"""
  // gives a and b,"c": the doubled quote inside quotes becomes one quote, and the last quote
  // closes quoting.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      fields.back() += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

// The records the program reads from the (frozen) machine right now.
struct Records {
  // Each slot is built with its 1-based index and then overwritten by a snapshot.
  interp::BatteryInfo battery[2] = {interp::BatteryInfo(1), interp::BatteryInfo(2)};
};
// Opens its own CLI session with output discarded, refreshes once and snapshots both batteries. It
// uses EXPECT rather than ASSERT, so it still returns records after a failure and the later
// comparisons fail with actual values.
Records ReadRecords() {
  Records records;
  std::ostringstream ignored;
  cli::CliSession session(ignored);
  EXPECT_TRUE(session.Open());
  EXPECT_TRUE(session.Refresh());
  for (int i = 0; i < 2; ++i) records.battery[i] = session.session().Snapshot(i);
  return records;
}

// --- status ---------------------------------------------------------------------------------

struct StatusCase {
  // The profile to select, and the backend name status must report for it.
  const char* profile;
  const char* backend;
  int batteriesRead;  // over I2C only the first battery is read
  // Batteries whose every reading the backend supplies; the others (over I2C, or battery 2
  // without an ACPI device) carry only what the EC mirrors.
  int fullyRead;
  bool identity;  // names and identification characters (not over I2C)
  bool cycleCountReadable;
  // How many leading characters of the profile's version string ec.version must equal; 8 unless
  // the case gives another count.
  std::size_t versionChars = 8;
};

class StatusOnEveryProfile : public CliTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusOnEveryProfile, JsonEqualsTheMachine) {
  const StatusCase& c = GetParam();
  UseProfile(c.profile);
  const Result result = Run({"status", "--json"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  const std::optional<Json> json = JsonParser::Parse(result.out);
  ASSERT_TRUE(json.has_value()) << result.out;
  // Each lookup helper turns a missing or mistyped node into a value that fails the comparison
  // with the path in the message, instead of dereferencing null: text gives a "<path missing>"
  // string, number gives -1e9 and flag gives false.
  auto text = [&](const std::string& path) {
    const Json* node = json->At(path);
    return node != nullptr && node->type == Json::Type::kString ? node->text
                                                                : "<" + path + " missing>";
  };
  auto number = [&](const std::string& path) {
    const Json* node = json->At(path);
    EXPECT_TRUE(node != nullptr && node->type == Json::Type::kNumber) << path;
    return node != nullptr ? node->number : -1e9;
  };
  auto flag = [&](const std::string& path) {
    const Json* node = json->At(path);
    EXPECT_TRUE(node != nullptr && node->type == Json::Type::kBool) << path;
    return node != nullptr && node->flag;
  };
  auto isNull = [&](const std::string& path) {
    const Json* node = json->At(path);
    return node != nullptr && node->type == Json::Type::kNull;
  };

  const vnb::Profile& profile = vnb::ProfileAt(vnb::FindProfile(c.profile).value());
  const Observed seen = Observe();
  // ec.version must be the profile's version cut to versionChars characters, and the chip id must
  // be its four-digit hex form.
  EXPECT_EQ(text("ec.version"), std::string(profile.version).substr(0, c.versionChars));
  EXPECT_EQ(text("ec.chip_id"), Hex4(profile.chipId));
  EXPECT_EQ(text("backend.name"), c.backend);
  EXPECT_EQ(flag("backend.cycle_count_readable"), c.cycleCountReadable);
  EXPECT_EQ(flag("ac.present"), seen.acPlugged);

  for (int i = 0; i < 2; ++i) {
    const std::string b = "battery" + std::to_string(i + 1) + ".";
    SCOPED_TRACE(b);
    const vnb::BatterySlot& slot = seen.slots[i];
    // A battery counts as read only when it is within batteriesRead and the machine has it
    // present. Otherwise it must be reported absent, with a null voltage and the not-attached
    // health text.
    const bool read = i < c.batteriesRead && slot.present;
    ASSERT_EQ(flag(b + "present"), read);
    EXPECT_EQ(number(b + "index"), i + 1);
    if (!read) {
      EXPECT_EQ(text(b + "state"), "absent");
      EXPECT_TRUE(isNull(b + "voltage_mv"));
      EXPECT_EQ(text(b + "health.text"), "Battery is not attached");
      continue;
    }
    EXPECT_EQ(text(b + "state"), "ok");
    const vnb::PackReadings& r = slot.readings;
    const vnb::PackIdentity& id = slot.identity;
    EXPECT_EQ(number(b + "voltage_mv"), r.voltage);
    EXPECT_EQ(number(b + "current_ma"), r.current);
    EXPECT_EQ(number(b + "relative_state_of_charge_percent"), r.relativeStateOfCharge);
    EXPECT_EQ(number(b + "remaining_capacity_mah"), r.remaining);
    EXPECT_EQ(number(b + "full_charge_capacity_mah"), r.fullCharge);
    EXPECT_EQ(number(b + "cycle_count"), r.cycleCount);
    EXPECT_EQ(number(b + "design_capacity_mah"), id.designCapacity);
    EXPECT_EQ(flag(b + "identity_available"), c.identity);
    // Batteries at or past fullyRead carry only the EC-mirrored values checked above.
    if (i >= c.fullyRead) continue;

    // The charging flag follows bit 0x02 of the state byte.
    EXPECT_EQ(flag(b + "charging"), (r.stateByte & 0x02) != 0);
    EXPECT_EQ(number(b + "average_current_ma"), r.averageCurrent);
    EXPECT_EQ(number(b + "absolute_state_of_charge_percent"), r.absoluteStateOfCharge);
    EXPECT_EQ(number(b + "run_time_to_empty_min"), r.runTimeToEmpty);
    EXPECT_EQ(number(b + "charging_current_ma"), r.chargingCurrent);
    EXPECT_EQ(number(b + "charging_voltage_mv"), r.chargingVoltage);
    // Deci-Kelvin minus 2731, divided by ten: 2981 gives 25.0 degrees.
    EXPECT_NEAR(number(b + "temperature_c"), (r.temperatureDeciKelvin - 2731) / 10.0, 0.02);
    EXPECT_EQ(text(b + "battery_status"), Hex4(r.status));
    // Life capacity is full charge over design capacity in float, times 100, then truncated: 3000
    // over 4000 gives 75.
    const double life = number(b + "life_capacity_percent");
    EXPECT_EQ(life, static_cast<int>(static_cast<float>(r.fullCharge) /
                                     static_cast<float>(id.designCapacity) * 100.0f));
    const bool acCharging = seen.acPlugged && r.chargingCurrent != 0;
    // The verdict is -1 when the cycle count cannot be read. Otherwise it is 1 when the cycle
    // count is over 300 or life capacity is at least 70, and 0 otherwise, so 120 cycles at 65
    // percent gives 0. The health text is checked only when the pack is not charging on AC,
    // meaning AC present with a non-zero charging current.
    const int verdict = !c.cycleCountReadable ? -1 : (r.cycleCount > 300 || life >= 70) ? 1 : 0;
    EXPECT_EQ(number(b + "health.verdict"), verdict);
    if (!acCharging) {
      EXPECT_EQ(text(b + "health.text"), verdict == 1   ? "PASS"
                                         : verdict == 0 ? "FAIL"
                                                        : "Unsupport");
    }

    // Without identity data, every identity-derived field must be null rather than empty.
    if (!c.identity) {
      for (const char* field :
           {"manufacturer_name", "device_name", "serial_number", "pack_config", "cell_voltage_mv",
            "identity.gauge_type", "identity.cell_supplier"}) {
        EXPECT_TRUE(isNull(b + field)) << field;
      }
      continue;
    }
    EXPECT_EQ(text(b + "manufacturer_name"), id.manufacturerName);
    EXPECT_EQ(text(b + "device_name"), id.deviceName);
    EXPECT_EQ(text(b + "device_chemistry"), id.chemistry);
    EXPECT_EQ(text(b + "serial_number"), Hex4(id.serialNumber));
    EXPECT_EQ(text(b + "battery_mode"), Hex4(r.mode));
    EXPECT_EQ(number(b + "design_voltage_mv"), id.designVoltage);
    const std::string pack =
        std::to_string(id.seriesCells) + "S" + std::to_string(id.parallelCells) + "P";
    EXPECT_EQ(text(b + "pack_config"), pack);
    // Character 10 of the name encodes the same configuration.
    EXPECT_EQ(text(b + "identity.pack_config"), pack);
    // Three throttle values come from characters 6, 7 and 8 of the manufacturer name, through the
    // machine's own helpers. The very-low voltage is compared in volts, as the helper's value
    // divided by 100.
    EXPECT_EQ(number(b + "throttle_current_limit_ma"),
              vnb::ThrottleCurrentFromChar(id.manufacturerName[6]));
    EXPECT_EQ(number(b + "throttle_temperature_c"),
              vnb::ThrottleTemperatureFromChar(id.manufacturerName[7]));
    EXPECT_NEAR(number(b + "very_low_voltage_v"),
                vnb::VeryLowVoltageFromChar(id.manufacturerName[8]) / 100.0, 1e-6);
    // Cell voltages are checked only for the pack's series cells, and for at most vnb::kCells of
    // them.
    for (std::size_t cell = 0; cell < id.seriesCells && cell < vnb::kCells; ++cell) {
      EXPECT_EQ(number(b + "cell_voltage_mv." + std::to_string(cell + 1)), r.cellVoltage[cell])
          << cell;
    }
  }
  // The power wiz remaining capacity must repeat battery 1's.
  EXPECT_EQ(number("power_wiz.remaining_capacity_mah"), number("battery1.remaining_capacity_mah"));
}

// Both I2C profiles read only battery 1, with no identity. Mailbox compares 6 characters of the
// version. window-noacpi reads battery 2 only from the EC and cannot read the cycle count, so its
// verdict is -1.
INSTANTIATE_TEST_SUITE_P(
    Profiles, StatusOnEveryProfile,
    ::testing::Values(StatusCase{"i2c", "i2c-first", 1, 0, false, true},
                      StatusCase{"i2c-pci", "i2c-second", 1, 0, false, true},
                      StatusCase{"mailbox", "mailbox", 2, 2, true, true, 6},
                      StatusCase{"window-wmi", "third-window", 2, 2, true, true},
                      StatusCase{"window-com", "third-window", 2, 2, true, true},
                      StatusCase{"window-noacpi", "third-window", 2, 1, true, false},
                      StatusCase{"alt-sl", "third-window", 2, 2, true, true},
                      StatusCase{"alt-kl", "third-window", 2, 2, true, true},
                      StatusCase{"one-battery", "third-window", 2, 2, true, true}),
    [](const ::testing::TestParamInfo<StatusCase>& param) {
      // Hyphens are dropped from test names because gtest parameter names may hold only letters,
      // digits and underscores.
      std::string name = param.param.profile;
      std::erase(name, '-');
      return name;
    });

TEST_F(CliTest, StatusCsvAndTextCarryTheJsonValuesAndTheHealthFileCounts) {
  UseProfile("window-wmi");
  // Battery 1's chemistry starts with L; battery 2 always keeps the default.
  WriteAll("BatteryHealth.txt", "Chemistry[0],L,20\r\nchemistry[0],P,40\n");
  // Three runs on the same machine, one per output format, so their values can be matched against
  // each other.
  const Result json = Run({"status", "--json"});
  const Result csv = Run({"status", "--csv"});
  const Result text = Run({"status"});
  ASSERT_EQ(json.status, 0) << json.err;
  ASSERT_EQ(csv.status, 0) << csv.err;
  ASSERT_EQ(text.status, 0) << text.err;
  const std::optional<Json> parsed = JsonParser::Parse(json.out);
  ASSERT_TRUE(parsed.has_value());
  // Battery 1's threshold comes from the first line; battery 2 keeps the default of 300.
  EXPECT_EQ(parsed->At("battery1.health.threshold")->number, 20);
  EXPECT_EQ(parsed->At("battery2.health.threshold")->number, 300);

  const std::vector<std::string> lines = SplitLines(csv.out);
  // CSV status is one header line of JSON paths followed by one line of values.
  ASSERT_EQ(lines.size(), 2u);
  const std::vector<std::string> names = SplitCsv(lines[0]);
  const std::vector<std::string> values = SplitCsv(lines[1]);
  ASSERT_EQ(names.size(), values.size());
  // Pairs each header name with its value, so columns are looked up by JSON path.
  std::map<std::string, std::string> row;
  for (std::size_t i = 0; i < names.size(); ++i) row[names[i]] = values[i];
  // Numbers are compared as numbers, so their formatting may differ; strings must match exactly.
  for (const char* path :
       {"ec.version", "battery1.voltage_mv", "battery2.cycle_count", "battery1.temperature_c",
        "battery1.cell_voltage_mv.2", "battery1.health.threshold", "power_wiz.s3.watt_mw"}) {
    const Json* node = parsed->At(path);
    ASSERT_NE(node, nullptr) << path;
    if (node->type == Json::Type::kNumber) {
      EXPECT_DOUBLE_EQ(std::stod(row[path]), node->number) << path;
    } else {
      EXPECT_EQ(row[path], node->text) << path;
    }
  }
  // The text form must show battery 1's voltage with the same digits as the CSV.
  EXPECT_NE(text.out.find("Voltage (mV): " + row["battery1.voltage_mv"] + "\n"), std::string::npos);
  EXPECT_NE(text.out.find("Cycle count threshold: 20\n"), std::string::npos);
}

// --- log --------------------------------------------------------------------------------------

cli::RunOptions FixedClock() {
  // A fixed wall clock and a wait hook that returns true at once, so logs carry a known time and
  // intervals take no real time.
  cli::RunOptions options;
  options.now = FixedTime;
  options.waitUntil = [](std::chrono::steady_clock::time_point) { return true; };
  return options;
}

// Two samples go to standard output: the two-battery header, then lines numbered 1 and 2, CRLF
// throughout, both with the same time because the clock is fixed.
TEST_F(CliTest, FixedLogIsTheMonitorsFormatByteForByte) {
  UseProfile("window-wmi");
  const Result out = Run({"log", "--count", "2", "--interval", "0.05"}, FixedClock());
  ASSERT_EQ(out.status, 0) << out.err;
  const Records records = ReadRecords();
  ASSERT_TRUE(records.battery[1].present);
  const formats::LogTime time{9, 5, 7};
  const std::string line1 = formats::LogLine(1, time, records.battery[0], records.battery[1]);
  const std::string line2 = formats::LogLine(2, time, records.battery[0], records.battery[1]);
  EXPECT_EQ(out.out, CrLf(formats::LogHeader(true) + line1 + line2));

  // A file: a new one gets the header, an existing one is appended to without it.
  ASSERT_EQ(Run({"log", "--count", "1", "--fixed", "Packwatch.log"}, FixedClock()).status, 0);
  ASSERT_EQ(Run({"log", "--count", "1", "Packwatch.log"}, FixedClock()).status, 0);
  // Each file run logs one sample numbered 1, so the file holds the header once and line1 twice;
  // the default format writes the same bytes as --fixed.
  EXPECT_EQ(ReadAll("Packwatch.log"), CrLf(formats::LogHeader(true) + line1 + line1));
}

// With battery 2 absent, the header is the one-battery variant.
TEST_F(CliTest, FixedLogWithOneBatteryUsesTheOneBatteryHeader) {
  UseProfile("one-battery");
  const Result out = Run({"log", "--count", "1"}, FixedClock());
  ASSERT_EQ(out.status, 0) << out.err;
  const Records records = ReadRecords();
  ASSERT_FALSE(records.battery[1].present);
  EXPECT_EQ(out.out, CrLf(formats::LogHeader(false) +
                          formats::LogLine(1, {9, 5, 7}, records.battery[0], records.battery[1])));
}

TEST_F(CliTest, CsvLogHasItsHeaderOnceStatusNamesAndTheRecordsValues) {
  UseProfile("one-battery");
  // Two runs append to the same CSV. The header is written once, and sample numbers restart at 1
  // in the second run, giving 1, 2, 1.
  ASSERT_EQ(Run({"log", "--csv", "--count", "2", "lab.csv"}, FixedClock()).status, 0);
  ASSERT_EQ(Run({"log", "--count", "1", "--csv", "lab.csv"}, FixedClock()).status, 0);
  const Records records = ReadRecords();
  const interp::BatteryInfo& b = records.battery[0];
  const std::vector<std::string> lines = SplitLines(ReadAll("lab.csv"));
  ASSERT_EQ(lines.size(), 4u);
  const std::vector<std::string> header = SplitCsv(lines[0]);
  // Every logged column is one of status's columns, under the same name.
  const std::vector<std::string> statusHeader =
      SplitCsv(SplitLines(Run({"status", "--csv"}).out)[0]);
  // Every logged column except sample must also appear among the status columns.
  for (const std::string& name : header) {
    if (name == "sample") continue;
    EXPECT_NE(std::find(statusHeader.begin(), statusHeader.end(), name), statusHeader.end())
        << name;
  }
  const char* expectedSample[] = {"1", "2", "1"};
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> f = SplitCsv(lines[i]);
    ASSERT_EQ(f.size(), header.size()) << lines[i];
    std::map<std::string, std::string> row;
    for (std::size_t c = 0; c < f.size(); ++c) row[header[c]] = f[c];
    EXPECT_EQ(row["schema"], "1");
    EXPECT_EQ(row["sample"], expectedSample[i - 1]);
    // Only the first 23 characters of the time are compared, up to the milliseconds.
    EXPECT_EQ(row["time"].substr(0, 23), "2025-03-15T09:05:07.250");
    EXPECT_EQ(row["battery1.state"], "ok");
    EXPECT_EQ(row["battery1.present"], "1");
    EXPECT_EQ(row["battery1.voltage_mv"], std::to_string(b.voltage));
    EXPECT_EQ(row["battery1.current_ma"], std::to_string(b.current));
    EXPECT_EQ(row["battery1.relative_state_of_charge_percent"],
              std::to_string(b.relativeStateOfCharge));
    EXPECT_EQ(row["battery1.remaining_capacity_mah"], std::to_string(b.remainingCapacity));
    EXPECT_EQ(row["battery1.cycle_count"], std::to_string(b.cycleCount));
    // Temperature is compared within 0.006 degrees.
    EXPECT_NEAR(std::stod(row["battery1.temperature_c"]), b.temperature, 0.006);
    // Battery 2 is absent: marked so, with empty values.
    EXPECT_EQ(row["battery2.state"], "absent");
    EXPECT_EQ(row["battery2.present"], "0");
    EXPECT_EQ(row["battery2.voltage_mv"], "");
    EXPECT_EQ(row["battery2.cycle_count"], "");
  }
}

// --- report -----------------------------------------------------------------------------------

// A minimal window: the start-up, the panels' set-points, the health table, one tick.
class WindowHost final : public session::ISessionHost {
 public:
  // Only refreshes reported for index 1 count, so the wait ends once the second battery has been
  // refreshed. The count changes under the mutex the waiter's predicate reads.
  void BatteryRefreshed(int index) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (index == 1) ++refreshes_;
    changed_.notify_all();
  }
  void ShowMessage(std::wstring, std::wstring, bool) override {}
  void ReleaseWaitingMessages() override {}
  // Waits at most 30 seconds and returns false on a timeout.
  bool WaitForRefresh() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, 30s, [&] { return refreshes_ > 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int refreshes_ = 0;
};

// Builds the expected report by repeating the window's start-up on the same machine: probe,
// worker, EC identity check, both panels' set-points, the health table for battery 1, one refresh,
// power wiz data, and the health check turned on for present batteries. The CLI's report must
// match those bytes.
TEST_F(CliTest, ReportWritesTheWindowsBytesUnderTheProposedName) {
  UseProfile("window-wmi");
  ASSERT_TRUE(machine().SetAc(false));  // so the report shows the verdict, not "Charging"
  // A device-name line with threshold 1000, loaded for battery 1.
  WriteAll("BatteryHealth.txt", "devicename,VX3S44A,1000\n");
  testing_support::TempFolder home;
  testing_support::ScopedEnv homeEnv("HOME", home.path().c_str());
  const Result result = Run({"report"}, FixedClock());
  ASSERT_EQ(result.status, 0) << result.err;

  std::string expected;
  std::wstring name;
  std::uint16_t serial = 0;
  {
    WindowHost host;
    session::ProgramSession window(host);
    // The window's start-up steps in order; if any step fails, the test stops.
    ASSERT_TRUE(window.ProbeBackends() && window.StartWorker() && window.CheckEcIdentity().valid);
    window.InitThrottleSetPoints(0);
    window.InitThrottleSetPoints(1);
    formats::LoadHealthTable(window.record(0));
    window.RequestRefresh();
    ASSERT_TRUE(host.WaitForRefresh());
    window.ReadPowerWizData();
    for (const int index : {0, 1}) {
      // The health check is turned on only for batteries present in the snapshot.
      window.record(index).SetHealthCheckEnabled(window.Snapshot(index).present);
    }
    interp::BatteryInfo first = window.Snapshot(0);
    interp::BatteryInfo second = window.Snapshot(1);
    name = first.manufacturerName;
    serial = first.serialNumber;
    ASSERT_FALSE(formats::WriteReport("expected.log", interp::BuildBatteryReport(first),
                                      interp::BuildBatteryReport(second), window.powerWizData()));
    expected = ReadAll("expected.log");
  }
  // Battery 1 (cycle count below 1000, life capacity above 70) passes either way; the line is
  // there and reads PASS only when the health check runs as in the window.
  ASSERT_NE(expected.find("Battery1 status : PASS"), std::string::npos);
  // The proposed name goes in HOME: Battery_, then the manufacturer name narrowed to Latin-1, the
  // serial as four hex digits, and a suffix taken from the fixed clock. The CLI prints that path
  // and nothing else.
  const std::filesystem::path proposed =
      home.path() / ("Battery_" + interp::NarrowLatin1(name) + Hex4(serial) + "_03150905.log");
  EXPECT_EQ(result.out, proposed.string() + "\n");
  EXPECT_EQ(ReadAll(proposed), expected);

  // With a file argument, the same bytes go to that file instead.
  ASSERT_EQ(Run({"report", "mine.log"}).status, 0);
  EXPECT_EQ(ReadAll("mine.log"), expected);
}

// --- EC ---------------------------------------------------------------------------------------

TEST_F(CliTest, EcReadWriteAndDumpGoThroughTheBackendWithTheBoxsParsing) {
  UseProfile("window-wmi");
  // Addresses and values are hex, with or without 0x. Write and read both echo 0x with four
  // address digits and two value digits, in uppercase.
  Result write = Run({"ec", "write", "0x705", "7"});
  ASSERT_EQ(write.status, 0) << write.err;
  EXPECT_EQ(write.out, "0x0705 0x07\n");
  EXPECT_EQ(Run({"ec", "write", "710", "5a"}).out, "0x0710 0x5A\n");
  EXPECT_EQ(Run({"ec", "read", "705"}).out, "0x0705 0x07\n");
  EXPECT_EQ(Run({"ec", "read", "0x0710"}).out, "0x0710 0x5A\n");

  const Result dump = Run({"ec", "dump", "0x703", "0x712"});
  ASSERT_EQ(dump.status, 0) << dump.err;
  const std::vector<std::string> rows = SplitLines(dump.out);
  ASSERT_EQ(rows.size(), 2u);
  // Dump rows start at multiples of 16. Row 0700 has three blank cells for 0x700 to 0x702, and
  // each cell is three characters after the five-character prefix, so 0x705 sits at 5 + 3 * 5.
  EXPECT_EQ(rows[0].substr(0, 5 + 3 * 3), "0700:         ");
  EXPECT_EQ(rows[0].substr(5 + 3 * 5, 3), " 07");
  EXPECT_EQ(rows[1].substr(0, 8), "0710: 5A");
  // The last row is padded to full width, although the range ends at 0x712.
  EXPECT_EQ(rows[1].size(), 5u + 16 * 3);

  // Raw output is the bytes alone: 0x705 to 0x710 inclusive is 12 bytes.
  const Result raw = Run({"ec", "dump", "0x705", "0x710", "--raw"});
  ASSERT_EQ(raw.out.size(), 12u);
  EXPECT_EQ(raw.out.front(), '\x07');
  EXPECT_EQ(raw.out.back(), '\x5A');
}

TEST_F(CliTest, EcDiffListsExactlyTheBytesThatDiffer) {
  UseProfile("window-wmi");
  WriteAll("a.txt", Run({"ec", "dump", "0x700", "0x73F"}).out);
  // Vnbctl changes two bytes from outside between the two dumps. Diff exits 1 and lists exactly
  // those two as old -> new, while comparing a dump with itself exits 0 with no output.
  ASSERT_TRUE(Vnbctl({"ec", "write", "0x712", "0xA5"}));
  ASSERT_TRUE(Vnbctl({"ec", "write", "0x73F", "0x3C"}));
  WriteAll("b.txt", Run({"ec", "dump", "0x700", "0x73F"}).out);
  const Result diff = Run({"ec", "diff", "a.txt", "b.txt"});
  EXPECT_EQ(diff.status, 1) << diff.err;
  EXPECT_EQ(diff.out, "0712: 00 -> A5\n073F: 00 -> 3C\n");
  const Result same = Run({"ec", "diff", "a.txt", "a.txt"});
  EXPECT_EQ(same.status, 0);
  EXPECT_EQ(same.out, "");

  // Raw dumps say where they start; a range only one dump holds shows "--".
  WriteAll("raw1.bin", std::string("\x01\x02", 2));
  WriteAll("raw2.bin", std::string("\x01\x03\x04", 3));
  // Both raw files start at 0x700: 0x700 matches, 0x701 differs, and 0x702 exists only in the
  // second file, so its old side shows as --.
  const Result raw = Run({"ec", "diff", "--raw", "0x700", "raw1.bin", "raw2.bin"});
  EXPECT_EQ(raw.status, 1);
  EXPECT_EQ(raw.out, "0701: 02 -> 03\n0702: -- -> 04\n");

  // Only dumps are compared: anything else is exit 1 with one line.
  WriteAll("text.txt", "0000: 01 03 04\n");
  WriteAll("bad.txt", "0000: 01 zz\n");
  WriteAll("prose.txt", "hello\n");
  WriteAll("offrow.txt", "0003: 01\n");
  std::filesystem::create_directory("folder");
  const struct {
    std::vector<std::string> args;
    const char* line;
  } cases[] = {
      {{"text.txt", "bad.txt"},
       "packwatch-cli: \"bad.txt\" is not a dump: line 1 has a cell that is not a byte"},
      {{"prose.txt", "text.txt"},
       "packwatch-cli: \"prose.txt\" is not a dump: it does not start with a dump row "
       "(\"0700: ...\"; raw dumps need --raw FROM)"},
      {{"text.txt", "offrow.txt"},
       "packwatch-cli: \"offrow.txt\" is not a dump: line 1 is not a dump row"},
      {{"folder", "text.txt"}, "packwatch-cli: cannot read \"folder\": it is a folder"},
      {{"/dev/zero", "text.txt"}, "packwatch-cli: cannot read \"/dev/zero\": not a regular file"},
      {{"--raw", "0xFFFF", "raw1.bin", "raw2.bin"},
       "packwatch-cli: \"raw1.bin\" is not a dump: a raw dump from 65535 holds 1 to 1 bytes, this "
       "file 2"},
  };
  // Each rejected input exits 1 with exactly its one line on standard error and nothing on
  // standard output. A raw dump from 0xFFFF can hold only one byte, so a two-byte file is refused.
  for (const auto& c : cases) {
    std::vector<std::string> args = {"ec", "diff"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result result = Run(args);
    EXPECT_EQ(result.status, 1) << c.line;
    EXPECT_EQ(result.err, std::string(c.line) + "\n");
    EXPECT_EQ(result.out, "");
  }
}

TEST_F(CliTest, EcWatchMarksExactlyTheBytesVnbctlChangedAndHowRecently) {
  UseProfile("window-wmi");
  cli::RunOptions options;
  int waits = 0;
  bool written = false;
  std::string value = "0x11";
  // Between the first and the second page another process writes two bytes.
  options.waitUntil = [&](std::chrono::steady_clock::time_point) {
    if (++waits == 1) {
      written = Vnbctl({"ec", "write", "0x705", value}) && Vnbctl({"ec", "write", "0x71A", "0x22"});
    }
    return true;
  };
  const Result watch = Run({"ec", "watch", "0x700", "0x71F", "--count", "6"}, options);
  ASSERT_EQ(watch.status, 0) << watch.err;
  ASSERT_TRUE(written);
  // Six pages of a title and two rows, each followed by an empty line.
  const std::vector<std::string> lines = SplitLines(watch.out);
  ASSERT_EQ(lines.size(), 24u) << watch.out;
  // Each page is a title, two rows and an empty line. The marker is the fourth character of each
  // four-character cell, after the five-character row prefix.
  auto markers = [&](int page) {
    std::string marks;
    for (int row = 0; row < 2; ++row) {
      const std::string& line = lines[static_cast<std::size_t>(page * 4 + 1 + row)];
      for (int column = 0; column < 16; ++column)
        marks += line[static_cast<std::size_t>(5 + column * 4 + 3)];
    }
    return marks;
  };
  std::string none(32, ' ');
  std::string now = none;
  now[0x05] = '*';
  now[0x1A] = '*';
  std::string before = none;
  before[0x05] = '+';
  before[0x1A] = '+';
  // A changed byte is marked * on the page that saw the change, then + on later pages up to three
  // samples after it (page 4), and . after that.
  EXPECT_EQ(markers(0), none);
  EXPECT_EQ(markers(1), now);
  EXPECT_EQ(markers(2), before);
  EXPECT_EQ(markers(4), before);  // three samples ago
  std::string older = none;
  older[0x05] = '.';
  older[0x1A] = '.';
  EXPECT_EQ(markers(5), older);
  // On page 1 the cell for 0x705 shows the new value followed by its mark.
  EXPECT_EQ(lines[5].substr(5 + 5 * 4, 4), " 11*");
  // Without colour or a terminal, no escape sequence appears.
  EXPECT_EQ(lines[1].find('\x1b'), std::string::npos);

  // On a terminal the page is redrawn in place and the changed bytes are coloured.
  options.colour = true;
  options.terminal = true;
  // The hook count is reset so the first wait writes again, and the value differs from the 0x11
  // already written, so the byte really changes.
  waits = 0;
  value = "0x12";
  const Result coloured = Run({"ec", "watch", "0x705", "0x705", "--count", "2"}, options);
  // Terminal output begins with cursor-home and clear-screen; the changed byte is drawn bold white
  // on red, then reset, then marked.
  EXPECT_EQ(coloured.out.find("\x1b[H\x1b[2J"), 0u);
  EXPECT_NE(coloured.out.find("\x1b[1;37;41m12\x1b[0m*"), std::string::npos) << coloured.out;
}

// --- health -----------------------------------------------------------------------------------

TEST_F(CliTest, HealthSaysWhatEachLineWouldMatch) {
  WriteAll("BatteryHealth.txt",
           "Chemistry[0],L,500\r\n"
           "chemistry[0], L,400\n"
           "devicename,PK-01\n"
           "chemistry[0],L,600\n"
           "model,X,1\n"
           ",,\n"
           "devicename,never,read\n");
  const Result result = Run({"health", "BatteryHealth.txt"});
  EXPECT_EQ(result.status, 1) << result.err;  // line 6 stops the loading
  const std::vector<std::string> lines = SplitLines(result.out);
  const std::vector<std::string> expected = {
      "line 1: chemistry[0],L,500 -> packs whose device chemistry starts with \"L\" (battery 1 "
      "only): PASS above 500 cycles",
      "line 2: chemistry[0], L,400 -> never matches: a chemistry value must be one character (\" "
      "L\" has 2)",
      "line 3: devicename,PK-01,0 -> the pack whose device name is \"PK-01\" (battery 1 only): "
      "PASS above 0 cycles (no threshold: 0 is used)",
      "line 4: chemistry[0],L,600 -> never used: line 1 matches the same packs first",
      "line 5: model,X,1 -> never matches: unknown key \"model\" (chemistry[0] or devicename)",
      "line 6: fewer than two fields -> loading stops here; the program reports \"The parameter is "
      "incorrect.\" and ignores the rest of the file",
  };
  // One output line per loaded line, plus a closing summary that is checked by its start.
  ASSERT_EQ(lines.size(), expected.size() + 1) << result.out;
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], expected[i]);
  EXPECT_EQ(
      lines.back().rfind(
          "Packs that match no line, and battery 2 always, use the default: PASS above 300", 0),
      0u);

  // A missing file exits 1 with a cannot-read line on standard error.
  const Result missing = Run({"health", "nothing.txt"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err.rfind("packwatch-cli: cannot read \"nothing.txt\": ", 0), 0u);
}

// --- usage, failures, Ctrl+C ------------------------------------------------------------------

TEST_F(CliTest, BadUsageGivesStatusTwoAndOneClearLineWithoutTouchingTheEc) {
  UseProfile("window-wmi");
  std::string error;
  // Speed 0 holds the EC still, so the dumps taken before and after the cases can show that no
  // case wrote anything.
  ASSERT_TRUE(machine().SetSpeed(0.0, &error)) << error;
  const std::string before = Run({"ec", "dump", "0", "0x1FFF"}).out;
  ASSERT_FALSE(before.empty());
  const struct {
    std::vector<std::string> args;
    const char* line;
  } cases[] = {
      {{}, "packwatch-cli: missing command (try packwatch-cli --help)"},
      {{"stats"}, "packwatch-cli: unknown command \"stats\" (try packwatch-cli --help)"},
      {{"status", "--xml"}, "packwatch-cli status: unknown option \"--xml\""},
      {{"status", "--json", "--csv"}, "packwatch-cli status: --json and --csv exclude each other"},
      {{"log", "--interval", "fast"},
       "packwatch-cli log: --interval takes seconds from 0.05 to 86400, not \"fast\""},
      {{"log", "--interval", "0.01"},
       "packwatch-cli log: --interval takes seconds from 0.05 to 86400, not \"0.01\""},
      {{"log", "--interval", "86401"},
       "packwatch-cli log: --interval takes seconds from 0.05 to 86400, not \"86401\""},
      {{"log", "--interval", "1e1"},
       "packwatch-cli log: --interval takes seconds from 0.05 to 86400, not \"1e1\""},
      {{"log", "--count", "0"},
       "packwatch-cli log: --count takes a whole number from 1 to 999999999, not \"0\""},
      {{"log", "--count"}, "packwatch-cli log: --count needs a value"},
      {{"log", "a.log", "b.log"},
       "packwatch-cli log: unexpected argument \"b.log\": log [--interval S] [--count N] "
       "[--fixed|--csv|--json] [FILE]"},
      {{"log", "--csv", "--json"},
       "packwatch-cli log: --fixed, --csv and --json exclude each other"},
      {{"report", "a", "b"},
       "packwatch-cli report: unexpected argument \"b\": report [--force] [FILE]"},
      {{"ec"}, "packwatch-cli ec: missing argument: ec read|write|dump|watch|diff ..."},
      {{"ec", "peek", "1"},
       "packwatch-cli ec: unknown ec command \"peek\" (read, write, dump, watch or diff)"},
      {{"ec", "read"}, "packwatch-cli ec: missing argument: ec read ADDR"},
      {{"ec", "read", "FFFFF"}, "packwatch-cli ec: address over 0xFFFF: \"FFFFF\""},
      {{"ec", "read", "123456789ABCDEF0123"},
       "packwatch-cli ec: address over 0xFFFF: \"123456789ABCDEF0123\""},
      {{"ec", "write", "0x700", "100"}, "packwatch-cli ec: value over 0xFF: \"100\""},
      {{"ec", "write", "zz", "5z"},
       "packwatch-cli ec: not a hexadecimal address: \"zz\" (hexadecimal digits with an optional "
       "0x)"},
      {{"ec", "write", "0x700", "5z"},
       "packwatch-cli ec: not a hexadecimal value: \"5z\" (hexadecimal digits with an optional "
       "0x)"},
      {{"ec", "write", "0x7g5", "0x44"},
       "packwatch-cli ec: not a hexadecimal address: \"0x7g5\" (hexadecimal digits with an "
       "optional 0x)"},
      {{"ec", "write", "0x", "1"},
       "packwatch-cli ec: not a hexadecimal address: \"0x\" (hexadecimal digits with an optional "
       "0x)"},
      {{"ec", "write", " 700", "1"},
       "packwatch-cli ec: not a hexadecimal address: \" 700\" (hexadecimal digits with an "
       "optional 0x)"},
      {{"ec", "write", "700", "+1"},
       "packwatch-cli ec: not a hexadecimal value: \"+1\" (hexadecimal digits with an optional "
       "0x)"},
      {{"ec", "dump", "0x20", "0x10"}, "packwatch-cli ec: FROM is above TO"},
      {{"ec", "diff", "--raw", "x1", "a", "b"},
       "packwatch-cli ec: not a hexadecimal address: \"x1\" (hexadecimal digits with an optional "
       "0x)"},
      {{"ec", "watch", "0", "1", "--interval", "-1"},
       "packwatch-cli ec: --interval takes seconds from 0.05 to 86400, not \"-1\""},
      {{"health"}, "packwatch-cli health: missing argument: health FILE"},
  };
  // Every usage error exits 2 with its exact line and no standard output. Among them, 1e1 is
  // refused as an interval, an address with too many digits reports over 0xFFFF instead of being
  // cut, and a leading space, a plus sign or a bare 0x are not accepted as hexadecimal.
  for (const auto& c : cases) {
    const Result result = Run(c.args);
    SCOPED_TRACE(c.line);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, std::string(c.line) + "\n");
    EXPECT_EQ(result.out, "");
  }
  // Nothing was loaded: no run directory, no library copy; nothing was written.
  EXPECT_TRUE(std::filesystem::is_empty(os::TemporaryFilesDirectory()));
  EXPECT_EQ(Run({"ec", "dump", "0", "0x1FFF"}).out, before);

  // Each command's --help exits 0 and starts with that command's usage line.
  for (const char* command : {"status", "log", "report", "ec", "health"}) {
    const Result help = Run({command, "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind(std::string("usage: packwatch-cli ") + command, 0), 0u) << help.out;
  }
  EXPECT_EQ(Run({"--help"}).out.rfind("usage: packwatch-cli COMMAND", 0), 0u);
  EXPECT_EQ(Run({"--version"}).out, "packwatch-cli " PACKWATCH_VERSION "\n");
}

// With the driver fault, start-up finds no backend and exits 1 with one line. With the bad-version
// fault, it exits 1 with the program's own two-line message, escape byte included.
TEST_F(CliTest, UnreachableEcAndFailedChecksGiveStatusOneWithTheProgramsTexts) {
  UseProfile("window-wmi");
  ASSERT_TRUE(machine().SetFault(vnb::Fault::kDriverLoadFail, true));
  const Result noDriver = Run({"status"});
  EXPECT_EQ(noDriver.status, 1);
  EXPECT_EQ(noDriver.out, "");
  EXPECT_EQ(noDriver.err,
            "packwatch-cli: the EC cannot be reached (no I2C connection answered, and the EC "
            "library or its driver could not be loaded)\n");
  ASSERT_TRUE(machine().SetFault(vnb::Fault::kDriverLoadFail, false));

  ASSERT_TRUE(machine().SetFault(vnb::Fault::kBadVersion, true));
  const Result badVersion = Run({"ec", "read", "0x700"});
  EXPECT_EQ(badVersion.status, 1);
  EXPECT_EQ(badVersion.out, "");
  EXPECT_EQ(badVersion.err,
            "This is not Norvane OEM model.\nError code = [NVAP3\x1B"
            "05]\n");
  // Each failed start-up shut down in order: no copy is left.
  EXPECT_TRUE(std::filesystem::is_empty(os::TemporaryFilesDirectory()));
}

// A real child process logging every 0.05 seconds gets SIGINT after at least six lines. It must
// exit 0, write its one summary line to standard error, end standard output on a whole CRLF line,
// and leave no library copy.
TEST_F(CliTest, CtrlCEndsALogCleanlyAndLeavesNoLibraryCopy) {
  UseProfile("window-wmi");
  Child child({"log", "--interval", "0.05"});
  const std::string first = child.ReadLines(6, 20s);
  ASSERT_GE(std::count(first.begin(), first.end(), '\n'), 6) << first;
  child.Signal(SIGINT);
  const Result result = child.Finish(20s);
  EXPECT_EQ(result.status, 0) << result.err;
  // The run's summary and nothing else.
  EXPECT_EQ(result.err.rfind("packwatch-cli log: ", 0), 0u) << result.err;
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1);
  // The last line is whole.
  ASSERT_FALSE(result.out.empty());
  EXPECT_EQ(result.out.substr(result.out.size() - 2), "\r\n");
  EXPECT_TRUE(std::filesystem::is_empty(os::TemporaryFilesDirectory()));
}

}  // namespace
}  // namespace clitest

namespace clitest {
namespace {

// With the I2C fault in a real child process, the bridge's failure line lands on standard error
// while standard output still parses as JSON, and the run still exits 0.
TEST_F(CliTest, BridgeFailureLinesGoToStandardErrorAndLeaveTheJsonWhole) {
  // The I2C probe fails, the bridge prints its failure lines, and the third window answers.
  UseProfile("i2c");
  ASSERT_TRUE(machine().SetFault(vnb::Fault::kI2cFail, true));
  Child child({"status", "--json"});
  const Result result = child.Finish(std::chrono::seconds(30));
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(JsonParser::Parse(result.out).has_value()) << result.out;
  EXPECT_NE(result.err.find("IOCTL_SPB_EXECUTE_SEQUENCE failed"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace clitest
