// What `status` prints: one tree of named values, rendered as text, JSON or CSV, so the three
// forms can never disagree. Field names are stable: scripts read them.
#pragma once

#include "interp/battery_info.h"
#include "powerwiz/power_wiz_figures.h"
#include "session/machine.h"

#include <cstdint>
#include <string>
#include <vector>

namespace cli {

struct Node {
  enum class Kind { kObject, kList, kNull, kBool, kInt, kFixed, kText };
  Kind kind = Kind::kNull;
  std::string key;    // JSON name; empty inside a list
  std::string label;  // the text form's label
  bool flag = false;
  std::int64_t number = 0;
  std::string text;  // kText, and kFixed's digits as printed
  std::vector<Node> children;

  // Builders; `label` defaults to the key.
  static Node Object(std::string key, std::string label = {});
  static Node List(std::string key, std::string label = {});
  static Node Null(std::string key, std::string label = {});
  static Node Bool(std::string key, bool value, std::string label = {});
  static Node Int(std::string key, std::int64_t value, std::string label = {});
  // A number printed with `decimals` digits after the point ("%.2f").
  static Node Fixed(std::string key, double value, int decimals, std::string label = {});
  static Node Text(std::string key, std::string value, std::string label = {});
  Node& Add(Node child);
};

// What the machine told the start-up, for the "ec" and "backend" parts.
struct StatusContext {
  std::string ecVersion;
  std::string chipLabel;  // "%04X" or "NA"
  std::uint8_t alternateMap = 0;
  std::uint32_t ecDriverMode = 0;
  std::int32_t backendKind = 0;
  bool cycleCountReadable = false;
  bool acPresent = false;
  std::uint8_t acSourceFlag = 0;
  session::Machine machine;
};

// "i2c-first", "i2c-second", "mailbox", "third-window", "host".
const char* BackendName(std::int32_t backendKind);

// One battery as its panel shows it: every field, the identification characters decoded, the
// status and mode bits explained, the verdict. `info` is a copy: the verdict may cache its row.
Node BatteryNode(const std::string& key, interp::BatteryInfo info);

// The whole status.
Node StatusTree(const StatusContext& context, const interp::BatteryInfo& battery1,
                const interp::BatteryInfo& battery2, const powerwiz::PowerWizData& powerWiz);

std::string RenderJson(const Node& root);
// A header line of dotted paths ("battery1.voltage_mv") and one line of values; a list of
// numbers gets one column per element (".1", ".2", ...), a list of texts one column joined
// with "; ".
std::string RenderCsv(const Node& root);
std::string RenderText(const Node& root);

// A CSV field, quoted when it holds a comma, a quote or a line break.
std::string CsvField(const std::string& value);

}  // namespace cli
