// The readings `status` and `log` write: one tree of named values, rendered as text, JSON or CSV,
// so the forms can never disagree, and one set of names for both commands (the log's record is
// picked from the same battery nodes). Field names are stable and carry their units: scripts
// read them. A value that was not read is null: "NA" in text ("error" when its read failed), an
// empty cell in CSV.
#pragma once

#include "formats/power_wiz_figures.h"
#include "interp/battery_info.h"
#include "interp/reading_state.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace cli {

// The version of the names and their meaning; written as "schema" into every document.
inline constexpr int kSchemaVersion = 1;

struct Node {
  enum class Kind { kObject, kList, kNull, kBool, kInt, kFixed, kText };
  Kind kind = Kind::kNull;
  std::string key;    // JSON name; empty inside a list
  std::string label;  // the text form's label
  bool flag = false;
  std::int64_t number = 0;
  double real = 0.0;  // kFixed
  std::string text;   // kText, and kFixed's digits as printed
  // kNull: why there is no value (the text form shows "error" for kUnreadable).
  interp::ReadingState state = interp::ReadingState::kNotProvided;
  std::vector<Node> children;

  // Builders; `label` defaults to the key.
  static Node Object(std::string key, std::string label = {});
  static Node List(std::string key, std::string label = {});
  static Node Null(std::string key, std::string label = {},
                   interp::ReadingState state = interp::ReadingState::kNotProvided);
  static Node Bool(std::string key, bool value, std::string label = {});
  static Node Int(std::string key, std::int64_t value, std::string label = {});
  // A number printed with `decimals` digits after the point ("%.2f").
  static Node Fixed(std::string key, double value, int decimals, std::string label = {});
  static Node Text(std::string key, std::string value, std::string label = {});
  Node& Add(Node child);
  // The child named `key`; null when there is none.
  const Node* Find(const std::string& key) const;
};

// What the machine told the start-up, for the "machine", "ec" and "backend" parts.
struct StatusContext {
  // Which machine was read: "virtual" and its name here; another backend fills its own.
  std::string machineKind = "virtual";
  std::string machineName;  // null when empty (a host whose DMI does not say)
  bool host = false;        // the host has no S3/D3 readings
  std::string ecVersion;
  std::string chipLabel;  // "%04X" or "NA"
  std::uint8_t alternateMap = 0;
  std::uint32_t ecDriverMode = 0;
  std::int32_t backendKind = 0;
  bool cycleCountReadable = false;
};

// The machine-wide readings of one refresh: AC is the machine's, present with or without packs.
struct MachineReadings {
  bool acPresent = false;
  std::uint8_t acSourceFlag = 0;
};

// "i2c-first", "i2c-second", "mailbox", "third-window", "host".
const char* BackendName(std::int32_t backendKind);

// One battery as its panel shows it: its state and errors, every field, the identification
// characters decoded, status and mode bits, the verdict. `info` is a copy: the verdict may
// cache its row.
Node BatteryNode(const std::string& key, interp::BatteryInfo info);

// The whole status at `time`.
Node StatusTree(const StatusContext& context, std::chrono::system_clock::time_point time,
                const MachineReadings& machine, const interp::BatteryInfo& battery1,
                const interp::BatteryInfo& battery2, const formats::PowerWizData& powerWiz);

// One sample of `log`: the same names as `status`, fewer of them.
Node LogRecord(long sample, std::chrono::system_clock::time_point time,
               const MachineReadings& machine, const interp::BatteryInfo& battery1,
               const interp::BatteryInfo& battery2);

// An indented JSON document; `compact`: one line (a log's record).
std::string RenderJson(const Node& root, bool compact = false);
// CSV: the header line of dotted paths ("battery1.voltage_mv") and one line of values. A list
// of numbers gets one column per element (".1", ".2", ...), a list of texts one column joined
// with "; ". Booleans are 1 and 0, a null an empty cell.
std::string CsvHeader(const Node& root);
std::string CsvRow(const Node& root);
std::string RenderText(const Node& root);

// A CSV field, quoted when it holds a comma, a quote or a line break.
std::string CsvField(const std::string& value);

}  // namespace cli
