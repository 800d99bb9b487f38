// What scripts rely on: the states of readings that were not read, one schema (checked against
// the schema file) with the same columns on every machine, failed output, the fixed-rate
// schedule, and reports that never replace each other.
#include "cli/readings.h"
#include "cli/cli_session.h"
#include "cli/sample_schedule.h"
#include "tests/cli/cli_test_support.h"
#include "tests/support/scoped_folders.h"
#include "vnb/machine/profiles.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <streambuf>

namespace clitest {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The part of JSON Schema the schema file uses. Returns the first violation, or empty.
class SchemaCheck {
 public:
  // Keeps the whole schema document, so a "$ref" can be resolved from the root wherever it
  // appears.
  explicit SchemaCheck(json root) : root_(std::move(root)) {}
  std::string Check(const json& value) const { return Check(root_, value, "$"); }

 private:
  // Applies the keywords in a fixed order and returns the first violation, prefixed with its
  // location built as "$", ".key" and "[i]" (for example "$.battery1.voltage_mv"). An empty string
  // means the value fits.
  std::string Check(const json& schema, const json& value, const std::string& at) const {
    if (schema.contains("$ref")) {
      const std::string ref = schema["$ref"];
      // substr(1) drops the leading '#', turning "#/defs/x" into the JSON pointer "/defs/x". Any
      // other keywords beside "$ref" are not checked.
      return Check(root_.at(json::json_pointer(ref.substr(1))), value, at);
    }
    // Passes only when exactly one option fits. The message carries the last option's own result,
    // which is empty when that last option was the one that matched. After a pass, checking goes
    // on with the remaining keywords.
    if (schema.contains("oneOf")) {
      int matches = 0;
      std::string last;
      for (const json& option : schema["oneOf"]) {
        last = Check(option, value, at);
        matches += last.empty() ? 1 : 0;
      }
      if (matches != 1) return at + ": matches " + std::to_string(matches) + " options; " + last;
    }
    if (schema.contains("const") && value != schema["const"]) return at + ": not the constant";
    if (schema.contains("enum")) {
      bool found = false;
      for (const json& option : schema["enum"]) found = found || option == value;
      if (!found) return at + ": " + value.dump() + " is not listed";
    }
    if (schema.contains("type")) {
      // A single type name is wrapped in an array, so both spellings share one loop.
      const json types = schema["type"].is_array() ? schema["type"] : json::array({schema["type"]});
      bool fits = false;
      // "integer" accepts only integer-stored numbers, so a value parsed as 12000.0 fails it;
      // "number" accepts both forms.
      for (const std::string type : types) {
        fits = fits || (type == "null" && value.is_null()) ||
               (type == "boolean" && value.is_boolean()) ||
               (type == "integer" && value.is_number_integer()) ||
               (type == "number" && value.is_number()) || (type == "string" && value.is_string()) ||
               (type == "array" && value.is_array()) || (type == "object" && value.is_object());
      }
      if (!fits) return at + ": " + value.dump() + " is not " + types.dump();
    }
    if (value.is_string() && schema.contains("pattern") &&
        !std::regex_search(value.get<std::string>(),
                           std::regex(schema["pattern"].get<std::string>()))) {
      return at + ": " + value.dump() + " does not match the pattern";
    }
    // The comparison uses nlohmann's ordering of JSON numbers, so integer and floating minimums
    // both work.
    if (value.is_number() && schema.contains("minimum") && value < schema["minimum"]) {
      return at + ": below the minimum";
    }
    if (value.is_array()) {
      // Length limits come first; then each item is checked, and the first failing item's message
      // is returned.
      if (schema.contains("minItems") && value.size() < schema["minItems"]) return at + ": few";
      if (schema.contains("maxItems") && value.size() > schema["maxItems"]) return at + ": many";
      for (std::size_t i = 0; i < value.size() && schema.contains("items"); ++i) {
        const std::string problem =
            Check(schema["items"], value[i], at + "[" + std::to_string(i) + "]");
        if (!problem.empty()) return problem;
      }
    }
    if (value.is_object()) {
      // Required keys are checked before any property, so a missing key is reported ahead of a
      // wrong value.
      for (const std::string key : schema.value("required", json::array())) {
        if (!value.contains(key)) return at + ": " + key + " missing";
      }
      const json properties = schema.value("properties", json::object());
      for (const auto& [key, item] : value.items()) {
        // additionalProperties defaults to true, so an unknown key fails only when the schema says
        // false explicitly; otherwise it is skipped unchecked.
        if (!properties.contains(key)) {
          if (schema.value("additionalProperties", true) == false)
            return at + ": " + key + " unknown";
          continue;
        }
        const std::string problem = Check(properties[key], item, at + "." + key);
        if (!problem.empty()) return problem;
      }
    }
    return {};
  }

  json root_;
};

// PACKWATCH_SCHEMA_FILE names the schema file. A missing or malformed file makes json::parse
// throw, which fails the test that asked for it.
SchemaCheck Schema() {
  std::ifstream in(PACKWATCH_SCHEMA_FILE);
  return SchemaCheck(json::parse(in));
}

// With no newline, find returns npos and the whole text is returned.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

TEST(SchemaCheckTest, RejectsWhatTheSchemaForbids) {
  const SchemaCheck schema = Schema();
  json record = {{"schema", 1},
                 {"sample", 1},
                 {"time", "2025-03-15T09:05:07.250+01:00"},
                 {"ac", {{"present", true}, {"source", "adapter"}}}};
  json battery = {{"index", 1},
                  {"state", "absent"},
                  {"errors", json::array()},
                  {"present", false},
                  {"charging", nullptr},
                  {"relative_state_of_charge_percent", nullptr},
                  {"voltage_mv", nullptr},
                  {"current_ma", nullptr},
                  {"temperature_c", nullptr},
                  {"charging_voltage_mv", nullptr},
                  {"charging_current_ma", nullptr},
                  {"remaining_capacity_mah", nullptr},
                  {"full_charge_capacity_mah", nullptr},
                  {"cycle_count", nullptr}};
  record["battery1"] = battery;
  record["battery2"] = battery;
  record["battery2"]["index"] = 2;
  // The untouched record must pass first, so that each break below is the only reason its copy
  // fails.
  ASSERT_EQ(schema.Check(record), "");
  const struct {
    const char* path;
    json value;
  } breaks[] = {{"/schema", 2},
                {"/time", "2025-03-15T09:05:07"},
                {"/battery1/voltage_mv", "12000"},
                {"/battery1/state", "gone"},
                {"/battery1/present", 0},
                {"/battery2/extra", 1}};
  for (const auto& broken : breaks) {
    json changed = record;
    // Assigning through a JSON pointer creates the key when it is absent; that is how
    // "/battery2/extra" adds a member no schema property names.
    changed[json::json_pointer(broken.path)] = broken.value;
    EXPECT_NE(schema.Check(changed), "") << broken.path;
  }
}

class SchemaOnEveryProfile : public CliTest {};

// Every profile's status and log output must pass the schema. The first profile's CSV headers
// become the reference, and every later profile must print the same header lines.
TEST_F(SchemaOnEveryProfile, StatusAndLogMatchTheSchemaFileWithTheSameColumnsEverywhere) {
  const SchemaCheck schema = Schema();
  std::string statusHeader;
  std::string logHeader;
  for (std::size_t p = 0; p < vnb::ProfileCount(); ++p) {
    const std::string profile = vnb::ProfileAt(p).name;
    SCOPED_TRACE(profile);
    UseProfile(profile.c_str());
    const Result status = Run({"status", "--json"});
    ASSERT_EQ(status.status, 0) << status.err;
    EXPECT_EQ(schema.Check(json::parse(status.out)), "");
    const Result log = Run({"log", "--json", "--count", "1"});
    ASSERT_EQ(log.status, 0) << log.err;
    EXPECT_EQ(schema.Check(json::parse(log.out)), "");

    const std::string csvStatus = FirstLine(Run({"status", "--csv"}).out);
    const std::string csvLog = FirstLine(Run({"log", "--csv", "--count", "1"}).out);
    // The headers are captured only while still empty, so the reference always comes from profile
    // 0.
    if (statusHeader.empty()) statusHeader = csvStatus;
    if (logHeader.empty()) logHeader = csvLog;
    EXPECT_EQ(csvStatus, statusHeader);
    EXPECT_EQ(csvLog, logHeader);
  }
}

// --- states ---------------------------------------------------------------------------------

TEST_F(CliTest, StuckSmbusRemovedPackAndBrokenI2cGiveStatesAndNullsNeverMadeUpValues) {
  // A stuck SMBus busy byte leaves the pack "ok" but makes the values read over SMBus null, with
  // the reason listed in "errors". The text form prints "error" for such a value instead of a
  // number.
  UseProfile("alt-sl");
  ASSERT_TRUE(machine().SetFault(vnb::Fault::kSmbusBusyStuck, true));
  Result result = Run({"status", "--json"});
  ASSERT_EQ(result.status, 0) << result.err;
  json status = json::parse(result.out);
  EXPECT_EQ(status["battery1"]["state"], "ok");
  EXPECT_EQ(status["battery1"]["errors"], json::array({"the EC's SMBus controller stayed busy"}));
  EXPECT_TRUE(status["battery1"]["cycle_count"].is_null());
  EXPECT_TRUE(status["battery1"]["device_name"].is_null());
  EXPECT_EQ(status["battery1"]["cell_voltage_mv"],
            json::array({nullptr, nullptr, nullptr, nullptr}));
  const Result text = Run({"status"});
  EXPECT_NE(text.out.find("Cycle count: error\n"), std::string::npos) << text.out;
  ASSERT_TRUE(machine().SetFault(vnb::Fault::kSmbusBusyStuck, false));

  // A pulled pack: absent, nothing decoded; AC is the machine's and still shows.
  UseProfile("window-wmi");
  // Vnbctl is true only when the command exited with 0, so a failed removal or a failed AC change
  // stops the test here.
  ASSERT_TRUE(Vnbctl({"battery", "2", "remove"}));
  ASSERT_TRUE(Vnbctl({"ac", "on"}));
  status = json::parse(Run({"status", "--json"}).out);
  const json& pulled = status["battery2"];
  EXPECT_EQ(pulled["state"], "absent");
  EXPECT_EQ(pulled["identity_available"], false);
  for (const auto& [name, decoded] : pulled["identity"].items())
    EXPECT_TRUE(decoded.is_null()) << name;
  EXPECT_TRUE(pulled["voltage_mv"].is_null());
  EXPECT_EQ(status["ac"]["present"], true);
  EXPECT_EQ(status["battery1"]["state"], "ok");
  // The CSV output is one header line and one row. The header still names battery2's columns while
  // that pack is absent, so the columns do not depend on which packs are present.
  const std::vector<std::string> csv = [&] {
    std::vector<std::string> lines;
    std::istringstream in(Run({"status", "--csv"}).out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }();
  ASSERT_EQ(csv.size(), 2u);
  EXPECT_NE(csv[0].find(",battery2.voltage_mv,"), std::string::npos);

  // The I2C block read fails after the start-up chose I2C: unreadable, with the reason.
  UseProfile("i2c");
  std::ostringstream err;
  // The session is opened directly, so the fault can be set after Open has chosen the I2C path and
  // before the Refresh that meets it.
  cli::CliSession session(err);
  ASSERT_TRUE(session.Open());
  ASSERT_TRUE(machine().SetFault(vnb::Fault::kI2cFail, true));
  ASSERT_TRUE(session.Refresh());
  const interp::BatteryInfo broken = session.session().Snapshot(0);
  const json tree = json::parse(
      cli::RenderJson(cli::LogRecord(1, FixedTime(), {}, broken, session.session().Snapshot(1))));
  EXPECT_EQ(tree["battery1"]["state"], "unreadable");
  EXPECT_EQ(tree["battery1"]["errors"], json::array({"the I2C block read failed"}));
  EXPECT_TRUE(tree["battery1"]["voltage_mv"].is_null());
  EXPECT_EQ(tree["battery2"]["state"], "absent");
}

// --- output failures ------------------------------------------------------------------------

// A stream whose every write fails, as a full disk or a closed pipe makes it.
class FailingBuffer final : public std::streambuf {
 protected:
  // overflow reports EOF and xsputn writes nothing, so every write on a stream using this buffer
  // sets its badbit.
  int_type overflow(int_type) override { return traits_type::eof(); }
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

TEST_F(CliTest, FailedOutputIsStatusOneWithOneLineAndAClosedPipeEndsQuietly) {
  UseProfile("window-wmi");
  // Standard output goes to /dev/full, so the write fails with ENOSPC. The process must exit with
  // status 1 and print exactly one line naming standard output.
  for (const char* file : {"/dev/full"}) {
    Child status({"status", "--json"}, file);
    const Result full = status.Finish(30s);
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "packwatch-cli: cannot write standard output: No space left on device\n");
  }
  // Here the output file is a command argument, so the message names the file instead of standard
  // output.
  const Result logFile = Run({"log", "--csv", "--count", "1", "/dev/full"});
  EXPECT_EQ(logFile.status, 1);
  EXPECT_EQ(logFile.err, "packwatch-cli: cannot write \"/dev/full\": No space left on device\n");

  // outputError supplies the errno the CLI sees for a failed write. With EPIPE the run ends with
  // status 0 and prints nothing; with ENOSPC it ends with status 1 and one line.
  for (const int error : {EPIPE, ENOSPC}) {
    FailingBuffer buffer;
    std::ostream out(&buffer);
    std::ostringstream err;
    cli::RunOptions options;
    options.outputError = [error] { return error; };
    const int status = cli::Run({"log", "--csv", "--count", "3"}, out, err, options);
    EXPECT_EQ(status, error == EPIPE ? 0 : 1);
    EXPECT_EQ(err.str(), error == EPIPE ? ""
                                        : "packwatch-cli: cannot write standard output: No space "
                                          "left on device\n");
  }
}

// --- schedule -------------------------------------------------------------------------------

TEST(SampleScheduleTest, SampleKIsDueAtStartPlusKIntervalsAndALateOneIsTakenAtOnceNotBunched) {
  // The schedule starts at the clock's zero time with a 100 ms interval, so each due time below
  // counts in milliseconds from 0.
  const Clock::time_point start{};
  cli::SampleSchedule schedule(start, 100ms);
  // Each row: when the sample began (ms after start), whether it is late, when the next is due.
  const struct {
    int beganAt;
    bool late;
    int nextDue;
  } steps[] = {
      {0, false, 100},   {104, false, 200},  // a little past its time is on time
      {200, false, 300}, {470, true, 500},   // a slow read: slots 300 and 400 are let go
      {500, false, 600}, {611, true, 700},   // more than a tenth of the interval is late
  };
  // The first sample is due at once, at the start.
  EXPECT_EQ(schedule.due(), start);
  for (const auto& step : steps) {
    SCOPED_TRACE(step.beganAt);
    // Traced through the table: 104 is 4 ms past the 100 slot, within a tenth of the interval, so
    // it is on time and the next slot is 200. 470 is 170 ms past its 300 slot, so it is late, and
    // the next due time is the first slot after it, 500, not 400. 611 is 11 ms past 600, just over
    // 10 ms, so it is late as well.
    EXPECT_EQ(schedule.Begin(start + std::chrono::milliseconds(step.beganAt)), step.late);
    EXPECT_EQ(schedule.due(), start + std::chrono::milliseconds(step.nextDue));
  }
  // Two of the six samples began late: the ones at 470 and at 611.
  EXPECT_EQ(schedule.late(), 2);
}

TEST_F(CliTest, LogWaitsForEachSlotOfTheScheduleAndSummarisesTheRun) {
  UseProfile("window-wmi");
  cli::RunOptions options;
  options.now = FixedTime;
  // The clock lives in a shared_ptr, so the monotonic source and the wait callback move one and
  // the same time.
  auto clock = std::make_shared<Clock::time_point>();
  std::vector<std::chrono::milliseconds> waits;
  int samples = 0;
  options.monotonic = [clock] { return *clock; };
  // Sample 3's read is slow: it takes 2.5 intervals.
  options.waitUntil = [&, clock](Clock::time_point due) {
    // Records each due time as milliseconds from zero. The first sample is due at once and needs
    // no wait, so 5 samples give 4 waits.
    waits.push_back(
        std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::time_point{}));
    *clock = std::max(*clock, due);
    // `samples` counts waits. After the second wait, at 200, the clock jumps to 450, so sample 3
    // begins 250 ms late, and the schedule's next slot is 500. That gives waits at 100, 200, 500
    // and 600.
    if (++samples == 2) *clock += 250ms;
    return true;
  };
  const Result log = Run({"log", "--csv", "--interval", "0.1", "--count", "5"}, options);
  ASSERT_EQ(log.status, 0) << log.err;
  // Six lines: the CSV header and five sample rows.
  EXPECT_EQ(std::count(log.out.begin(), log.out.end(), '\n'), 6);
  const std::vector<std::chrono::milliseconds> expected = {100ms, 200ms, 500ms, 600ms};
  EXPECT_EQ(waits, expected);
  // Standard error must begin with the run's summary: 5 samples, 1 of them late.
  EXPECT_EQ(log.err.rfind("packwatch-cli log: 5 samples, 1 late; battery1 voltage_mv ", 0), 0u)
      << log.err;
}

// --- report ---------------------------------------------------------------------------------

TEST_F(CliTest, ReportNeverReplacesAFileAndASecondOneInTheMinuteKeepsBoth) {
  UseProfile("window-wmi");
  // HOME points to an empty temporary folder, so the default report location holds only what these
  // two runs write.
  testing_support::TempFolder home;
  testing_support::ScopedEnv homeEnv("HOME", home.path().c_str());
  cli::RunOptions options;
  // Both runs see the same fixed time, so the second wants the same per-minute name and must pick
  // another one.
  options.now = FixedTime;
  const Result first = Run({"report"}, options);
  const Result second = Run({"report"}, options);
  ASSERT_EQ(first.status, 0) << first.err;
  ASSERT_EQ(second.status, 0) << second.err;
  ASSERT_NE(first.out, second.out);
  // The second name carries the seconds: "..._0315090507.log".
  EXPECT_EQ(second.out.substr(second.out.size() - 16), "_0315090507.log\n");
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(home.path())) {
    EXPECT_GT(entry.file_size(), 0u) << entry.path();
    ++files;
  }
  EXPECT_EQ(files, 2u);  // and no temporary file left

  // Writes a 4-byte file in the current folder. Without --force the report must refuse to write
  // it, and the size stays 4; with --force the report replaces it and the file grows.
  std::ofstream("mine.log") << "keep";
  const Result refused = Run({"report", "mine.log"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "packwatch-cli: \"mine.log\" exists; --force replaces it\n");
  EXPECT_EQ(std::filesystem::file_size("mine.log"), 4u);
  EXPECT_EQ(Run({"report", "--force", "mine.log"}).status, 0);
  EXPECT_GT(std::filesystem::file_size("mine.log"), 4u);
}

}  // namespace
}  // namespace clitest
