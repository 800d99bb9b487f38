/*
 * Builds a tree of Node values from one refresh (machine, EC, backend, AC, both batteries and the
 * Power Wiz figures) and renders that tree as JSON, as a CSV header or row, or as indented text.
 * StatusTree builds the full tree; LogRecord builds a smaller one that keeps only the
 * kLoggedFields of each battery. A field that was not read stays in the tree as a null node
 * carrying its ReadingState, so its key and column survive. The renderers print that null as
 * "error" or "NA" in text, null in JSON and an empty cell in CSV. CSV header and rows both come
 * from Flatten over the tree, so they line up only when built from trees of the same shape.
 */
#include "cli/readings.h"

#include "cli/command.h"

#include "interp/file_text.h"
#include "interp/health_verdict.h"
#include "interp/identification_decoders.h"
#include "interp/number_text.h"
#include "interp/status_mode_texts.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <utility>

namespace cli {
namespace {

// Battery texts hold one character per byte; the terminal, JSON and spreadsheets read UTF-8.
std::string Utf8(const std::wstring& text) {
  // Each character's low byte is taken as a Latin-1 code point. Below 0x80 it is copied as is;
  // otherwise it becomes a two-byte UTF-8 sequence, e.g. 0xE9 gives 0xC3 0xA9.
  std::string out;
  for (const wchar_t wc : text) {
    const auto c = static_cast<std::uint32_t>(wc) & 0xFFu;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Splits on '\n' and drops empty lines, so "a\n\nb\n" gives {"a", "b"} and an empty text gives no
// lines.
std::vector<std::string> Lines(const std::wstring& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // The <= lets a last line without a trailing newline be read; after a final '\n', start passes
  // size() and the loop ends.
  while (start <= text.size()) {
    std::size_t end = text.find(L'\n', start);
    if (end == std::wstring::npos) end = text.size();
    if (end > start) lines.push_back(Utf8(text.substr(start, end - start)));
    start = end + 1;
  }
  return lines;
}

// The items carry no key, since ToJson puts list children into an array by position.
Node TextList(std::string key, const std::vector<std::string>& lines, std::string label) {
  Node list = Node::List(std::move(key), std::move(label));
  for (const std::string& line : lines) list.Add(Node::Text({}, line));
  return list;
}

Node FiguresNode(const char* key, const formats::PowerFigures& figures) {
  // Only the first letter of the key picks the label, so any key not starting with 's' is labelled
  // D3.
  Node node = Node::Object(key, key[0] == 's' ? "S3" : "D3");
  node.Add(Node::Int("voltage_mv", figures.voltage, "Voltage (mV)"));
  node.Add(Node::Int("current_ma", figures.current, "Current (mA)"));
  node.Add(Node::Int("watt_mw", figures.watt, "Watt (mW)"));
  node.Add(Node::Int("run_time_min", figures.runTime, "Run time to empty (min)"));
  return node;
}

// The CSV form keeps cells machine-friendly: a null is an empty cell and a bool is 1 or 0. The
// text form says "yes"/"no" and tells an unreadable value ("error") from any other null ("NA").
// Objects and lists have no scalar form and give an empty string.
std::string Scalar(const Node& node, bool csv) {
  switch (node.kind) {
    case Node::Kind::kNull:
      if (csv) return {};
      return node.state == interp::ReadingState::kUnreadable ? "error" : "NA";
    case Node::Kind::kBool:
      if (csv) return node.flag ? "1" : "0";
      return node.flag ? "yes" : "no";
    case Node::Kind::kInt:
      return std::to_string(node.number);
    case Node::Kind::kFixed:
    case Node::Kind::kText:
      return node.text;
    default:
      return {};
  }
}

// ordered_json keeps the children in the order they were added, so the JSON follows tree order.
nlohmann::ordered_json ToJson(const Node& node) {
  switch (node.kind) {
    case Node::Kind::kObject: {
      nlohmann::ordered_json object = nlohmann::ordered_json::object();
      for (const Node& child : node.children) object[child.key] = ToJson(child);
      return object;
    }
    case Node::Kind::kList: {
      nlohmann::ordered_json list = nlohmann::ordered_json::array();
      for (const Node& child : node.children) list.push_back(ToJson(child));
      return list;
    }
    case Node::Kind::kNull:
      return nullptr;
    case Node::Kind::kBool:
      return node.flag;
    case Node::Kind::kInt:
      return node.number;
    case Node::Kind::kFixed:
      return node.real;
    case Node::Kind::kText:
      return node.text;
  }
  return nullptr;
}

// Object children extend the path with dots, so a root with an empty key gives paths like
// "battery1.voltage_mv".
void Flatten(const Node& node, const std::string& path, std::vector<std::string>& names,
             std::vector<std::string>& values) {
  if (node.kind == Node::Kind::kObject) {
    for (const Node& child : node.children) {
      Flatten(child, path.empty() ? child.key : path + "." + child.key, names, values);
    }
    return;
  }
  if (node.kind == Node::Kind::kList) {
    // Only the first child is checked: a list whose first item is text is taken as a list of
    // texts.
    const bool texts = !node.children.empty() && node.children.front().kind == Node::Kind::kText;
    // A text list or an empty list is one column, joined with "; ". Every other list gets one
    // column per item, numbered from 1, e.g. "battery1.cell_voltage_mv.1".
    if (texts || node.children.empty()) {
      std::string joined;
      for (const Node& child : node.children) joined += (joined.empty() ? "" : "; ") + child.text;
      names.push_back(path);
      values.push_back(joined);
      return;
    }
    for (std::size_t i = 0; i < node.children.size(); ++i) {
      Flatten(node.children[i], path + "." + std::to_string(i + 1), names, values);
    }
    return;
  }
  names.push_back(path);
  values.push_back(Scalar(node, true));
}

// Each depth level indents two spaces, and a node without a label prints its key. A negative depth
// prints no heading for an object but still walks its children.
void Text(const Node& node, int depth, std::string& out) {
  const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
  const std::string& label = node.label.empty() ? node.key : node.label;
  if (node.kind == Node::Kind::kObject) {
    if (depth >= 0) out += indent + label + "\n";
    for (const Node& child : node.children) Text(child, depth + 1, out);
    return;
  }
  if (node.kind == Node::Kind::kList) {
    const bool texts = !node.children.empty() && node.children.front().kind == Node::Kind::kText;
    // A text list prints its label, then one item per line, indented two spaces further.
    if (texts) {
      out += indent + label + ":\n";
      for (const Node& child : node.children) out += indent + "  " + child.text + "\n";
      return;
    }
    // Any other list, such as the cell voltages, prints on one line with its items joined by
    // spaces.
    std::string joined;
    for (const Node& child : node.children)
      joined += (joined.empty() ? "" : " ") + Scalar(child, false);
    out += indent + label + ": " + joined + "\n";
    return;
  }
  out += indent + label + ": " + Scalar(node, false) + "\n";
}

}  // namespace

Node Node::Object(std::string key, std::string label) {
  Node node;
  node.kind = Kind::kObject;
  node.key = std::move(key);
  node.label = std::move(label);
  return node;
}

Node Node::List(std::string key, std::string label) {
  // Built on Object so the key and label are set in one place; only the kind differs.
  Node node = Object(std::move(key), std::move(label));
  node.kind = Kind::kList;
  return node;
}

// Leaves the kind at its default; Bool, Int, Fixed and Text build on this and then change the
// kind.
Node Node::Null(std::string key, std::string label, interp::ReadingState state) {
  Node node;
  node.key = std::move(key);
  node.label = std::move(label);
  node.state = state;
  return node;
}

Node Node::Bool(std::string key, bool value, std::string label) {
  Node node = Null(std::move(key), std::move(label));
  node.kind = Kind::kBool;
  node.flag = value;
  return node;
}

Node Node::Int(std::string key, std::int64_t value, std::string label) {
  Node node = Null(std::move(key), std::move(label));
  node.kind = Kind::kInt;
  node.number = value;
  return node;
}

// Keeps two forms of the value: real is rounded to the given decimals for JSON, and text is
// printed with the same decimals. For example, 36.456 with 2 decimals gives real 36.46 and text
// "36.46".
Node Node::Fixed(std::string key, double value, int decimals, std::string label) {
  Node node = Null(std::move(key), std::move(label));
  node.kind = Kind::kFixed;
  const double scale = std::pow(10.0, decimals);
  node.real = std::round(value * scale) / scale;
  char digits[64];
  std::snprintf(digits, sizeof digits, "%.*f", decimals, value);
  node.text = digits;
  return node;
}

Node Node::Text(std::string key, std::string value, std::string label) {
  Node node = Null(std::move(key), std::move(label));
  node.kind = Kind::kText;
  node.text = std::move(value);
  return node;
}

// The returned reference points into the children vector, so it is valid only until the next Add
// on the same parent.
Node& Node::Add(Node child) {
  children.push_back(std::move(child));
  return children.back();
}

// Linear search; returns the first child with that key, or nullptr when none matches.
const Node* Node::Find(const std::string& name) const {
  for (const Node& child : children) {
    if (child.key == name) return &child;
  }
  return nullptr;
}

// Any kind outside 0 to 4 is reported as "unknown".
const char* BackendName(std::int32_t backendKind) {
  switch (backendKind) {
    case 0:
      return "i2c-first";
    case 1:
      return "i2c-second";
    case 2:
      return "mailbox";
    case 3:
      return "third-window";
    case 4:
      return "host";
    default:
      return "unknown";
  }
}

// Every field gets a node whatever its reading state, so the JSON keys and CSV columns stay the
// same from one refresh to the next.
Node BatteryNode(const std::string& key, interp::BatteryInfo info) {
  using Field = interp::BatteryField;
  const interp::ReadingStates& states = info.states;
  Node b = Node::Object(key, "Battery " + std::to_string(info.index));
  // A field's value, or null with the reason when it was not read.
  auto add = [&](Field field, Node value) {
    const interp::ReadingState state = states.Of(field);
    if (state == interp::ReadingState::kOk) {
      b.Add(std::move(value));
    } else {
      b.Add(Node::Null(std::move(value.key), std::move(value.label), state));
    }
  };
  auto integer = [&](Field field, const char* k, std::int64_t value, const char* label) {
    add(field, Node::Int(k, value, label));
  };

  // index, state, errors, present and identity_available are always added as values and do not
  // depend on a field state.
  b.Add(Node::Int("index", info.index, "Index"));
  b.Add(Node::Text("state", std::string(interp::ReadingStateName(states.pack)), "State"));
  b.Add(TextList("errors", states.errors, "Errors"));
  b.Add(Node::Bool("present", info.present, "Present"));
  add(Field::kCharging, Node::Bool("charging", info.charging, "Charging"));
  integer(Field::kRelativeStateOfCharge, "relative_state_of_charge_percent",
          info.relativeStateOfCharge, "Relative state of charge (%)");
  integer(Field::kAbsoluteStateOfCharge, "absolute_state_of_charge_percent",
          info.absoluteStateOfCharge, "Absolute state of charge (%)");
  integer(Field::kRemainingCapacity, "remaining_capacity_mah", info.remainingCapacity,
          "Remaining capacity (mAh)");
  integer(Field::kFullChargeCapacity, "full_charge_capacity_mah", info.fullChargeCapacity,
          "Full charge capacity (mAh)");
  integer(Field::kDesignCapacity, "design_capacity_mah", info.designCapacity,
          "Design capacity (mAh)");
  integer(Field::kLifeCapacity, "life_capacity_percent", info.lifeCapacity, "Life capacity (%)");
  integer(Field::kVoltage, "voltage_mv", info.voltage, "Voltage (mV)");
  integer(Field::kCurrent, "current_ma", info.current, "Current (mA)");
  integer(Field::kAverageCurrent, "average_current_ma", info.averageCurrent,
          "Average current (mA)");
  add(Field::kTemperature,
      Node::Fixed("temperature_c", static_cast<double>(info.temperature), 2, "Temperature (C)"));
  add(Field::kBatteryStatus,
      Node::Text("battery_status", interp::NarrowLatin1(interp::FormatWord(info.batteryStatus)),
                 "Battery status"));
  // The status bits depend on the same field as battery_status, so both become null together.
  add(Field::kBatteryStatus,
      TextList("status_bits", Lines(interp::BuildStatusText(info)), "Status bits"));
  integer(Field::kRunTimeToEmpty, "run_time_to_empty_min", info.runTimeToEmpty,
          "Run time to empty (min)");
  integer(Field::kCycleCount, "cycle_count", info.cycleCount, "Cycle count");
  integer(Field::kChargingVoltage, "charging_voltage_mv", info.chargingVoltage,
          "Charging voltage (mV)");
  integer(Field::kChargingCurrent, "charging_current_ma", info.chargingCurrent,
          "Charging current (mA)");

  // The maker's packs carry identification characters; the I2C battery block carries none.
  const bool identity = states.pack == interp::ReadingState::kOk && !info.identityUnavailable;
  b.Add(Node::Bool("identity_available", identity, "Identity available"));
  add(Field::kManufacturerName,
      Node::Text("manufacturer_name", Utf8(info.manufacturerName), "Manufacturer name"));
  add(Field::kDeviceChemistry,
      Node::Text("device_chemistry", Utf8(info.deviceChemistry), "Device chemistry"));
  add(Field::kDeviceName, Node::Text("device_name", Utf8(info.deviceName), "Device name"));
  add(Field::kSerialNumber,
      Node::Text("serial_number", Utf8(interp::SerialNumberText(info)), "Serial number"));
  add(Field::kBatteryMode,
      Node::Text("battery_mode", Utf8(interp::FormatWord(info.batteryMode)), "Battery mode"));
  // The mode bits follow the state of kBatteryMode, as battery_mode does.
  add(Field::kBatteryMode, TextList("mode_bits", Lines(interp::BuildModeText(info)), "Mode bits"));
  add(Field::kPackConfig,
      Node::Text("pack_config", Utf8(info.packConfigText), "Pack configuration"));
  integer(Field::kThrottleTemperature, "throttle_temperature_c", info.throttleTemperature,
          "Throttle temperature (C)");
  integer(Field::kThrottleCurrentLimit, "throttle_current_limit_ma", info.throttleCurrentLimit,
          "Throttle current limit (mA)");
  integer(Field::kDesignVoltage, "design_voltage_mv", info.designVoltage, "Design voltage (mV)");
  integer(Field::kMaxError, "max_error_percent", info.maxError, "Max error (%)");
  add(Field::kVeryLowVoltage,
      Node::Fixed("very_low_voltage_v", static_cast<double>(info.veryLowVoltage), 2,
                  "Very low voltage (V)"));
  Node cells = Node::List("cell_voltage_mv", "Cell voltages (mV)");
  for (std::size_t cell = 0; cell < info.cellVoltage.size(); ++cell) {
    // Takes the cell-voltage fields to be consecutive enumerators starting at kCellVoltage1; cell
    // index 2 maps to kCellVoltage1 + 2.
    const auto field = static_cast<Field>(static_cast<std::size_t>(Field::kCellVoltage1) + cell);
    const interp::ReadingState state = states.Of(field);
    cells.Add(state == interp::ReadingState::kOk ? Node::Int({}, info.cellVoltage[cell])
                                                 : Node::Null({}, {}, state));
  }
  b.Add(std::move(cells));

  // The identification characters decode only what was read from one of the maker's packs.
  Node& decoded = b.Add(Node::Object("identity", "Identification characters"));
  // Decodes one character of a text into its meaning and adds the result under "identity".
  auto decode = [&](const char* k, Field source, const std::wstring& text, std::size_t position,
                    std::wstring (*decoder)(wchar_t), const char* label) {
    // The maker's identification characters mean nothing in another maker's pack.
    interp::ReadingState state = states.pack != interp::ReadingState::kOk ? states.pack
                                 : info.identityUnavailable || info.hostMachine
                                     ? interp::ReadingState::kNotProvided
                                     : states.Of(source);
    // A text too short for the position counts as not provided. For example, a manufacturer name
    // of 8 characters leaves very_low_voltage (position 8) and pack_config (position 9) null.
    if (state == interp::ReadingState::kOk && position >= text.size()) {
      state = interp::ReadingState::kNotProvided;
    }
    if (state != interp::ReadingState::kOk) {
      decoded.Add(Node::Null(k, label, state));
      return;
    }
    decoded.Add(Node::Text(k, Utf8(decoder(text[position])), label));
  };
  const std::wstring& name = info.manufacturerName;
  const std::wstring& chemistry = info.deviceChemistry;
  const Field n = Field::kManufacturerName;
  const Field c = Field::kDeviceChemistry;
  decode("gauge_type", n, name, 3, interp::DecodeGaugeType, "Gauge type");
  decode("throttle_current", n, name, 6, interp::DecodeThrottleCurrent, "Throttle current");
  decode("throttle_temperature", n, name, 7, interp::DecodeThrottleTemperature,
         "Throttle temperature");
  decode("very_low_voltage", n, name, 8, interp::DecodeVeryLowVoltage, "Very low voltage");
  decode("pack_config", n, name, 9, interp::DecodePackConfig, "Pack configuration");
  decode("cell_chemistry", c, chemistry, 0, interp::DecodeCellChemistry, "Cell chemistry");
  decode("cell_supplier", c, chemistry, 1, interp::DecodeCellSupplier, "Cell supplier");
  decode("pack_vendor", c, chemistry, 2, interp::DecodePackVendor, "Pack vendor");

  // The panel's throttle set-points: what the panel would send to the pack.
  // The host has no throttle set-points.
  const bool read = states.pack == interp::ReadingState::kOk && !info.hostMachine;
  // Both set-points are values only when the pack was read and the machine is not the host. The
  // host gives not provided; otherwise the pack's own state is used.
  b.Add(read ? Node::Int("throttle_on_ma", interp::ThrottleWordAsShown(info.throttleOnCurrent),
                         "Throttle on (mA)")
             : Node::Null("throttle_on_ma", "Throttle on (mA)",
                          info.hostMachine ? interp::ReadingState::kNotProvided : states.pack));
  b.Add(read ? Node::Int("throttle_off_ma", interp::ThrottleWordAsShown(info.throttleOffCurrent),
                         "Throttle off (mA)")
             : Node::Null("throttle_off_ma", "Throttle off (mA)",
                          info.hostMachine ? interp::ReadingState::kNotProvided : states.pack));

  Node& health = b.Add(Node::Object("health", "Health"));
  const int verdict = interp::GetHealthVerdict(info);
  health.Add(Node::Int("verdict", verdict, "Verdict (-1 none, 0 FAIL, 1 PASS)"));
  health.Add(Node::Text("text", Utf8(interp::GetHealthText(info)), "Text"));
  // Uses the health entry stored with the battery when there is one; otherwise it looks up a
  // matching item from the battery's readings.
  const interp::BatteryHealthItem& row =
      info.healthEntry.has_value() ? *info.healthEntry : interp::MatchHealthItem(info);
  health.Add(Node::Int("threshold", row.threshold, "Cycle count threshold"));
  return b;
}

namespace {

// Every value below `node` null (not provided), the columns kept.
void NotProvided(Node& node) {
  // Objects keep their structure and are walked into. Every other child, lists included, becomes a
  // null with its key and label, so the CSV keeps one column for it.
  for (Node& child : node.children) {
    if (child.kind == Node::Kind::kObject) {
      NotProvided(child);
    } else {
      child = Node::Null(child.key, child.label);
    }
  }
}

Node MachineNode(const StatusContext& context) {
  Node machine = Node::Object("machine", "Machine");
  machine.Add(Node::Text("kind", context.machineKind, "Kind"));
  // An empty machine name is shown as a null rather than as an empty text.
  machine.Add(context.machineName.empty() ? Node::Null("name", "Name")
                                          : Node::Text("name", context.machineName, "Name"));
  return machine;
}

Node AcNode(const MachineReadings& readings) {
  Node ac = Node::Object("ac", "AC");
  ac.Add(Node::Bool("present", readings.acPresent, "Present"));
  // Any nonzero source flag reads as "usb"; zero reads as "adapter".
  ac.Add(Node::Text("source", readings.acSourceFlag != 0 ? "usb" : "adapter", "Source"));
  return ac;
}

// The fields of a battery the log records.
constexpr const char* kLoggedFields[] = {
    "index",
    "state",
    "errors",
    "present",
    "charging",
    "relative_state_of_charge_percent",
    "voltage_mv",
    "current_ma",
    "temperature_c",
    "charging_voltage_mv",
    "charging_current_ma",
    "remaining_capacity_mah",
    "full_charge_capacity_mah",
    "cycle_count",
};

// The log's columns follow kLoggedFields, not the battery node's order. A name the battery node
// lacks is skipped; found fields are copied in.
Node Picked(const Node& from) {
  Node picked = Node::Object(from.key, from.label);
  for (const char* name : kLoggedFields) {
    const Node* field = from.Find(name);
    if (field != nullptr) picked.Add(*field);
  }
  return picked;
}

}  // namespace

Node StatusTree(const StatusContext& context, std::chrono::system_clock::time_point time,
                const MachineReadings& machine, const interp::BatteryInfo& battery1,
                const interp::BatteryInfo& battery2, const formats::PowerWizData& powerWiz) {
  // The root has an empty key: RenderText never prints it, and Flatten paths begin with the
  // top-level keys.
  Node root = Node::Object({});
  root.Add(Node::Int("schema", kSchemaVersion, "Schema"));
  root.Add(Node::Text("program", "packwatch-cli", "Program"));
  root.Add(Node::Text("version", PACKWATCH_VERSION, "Version"));
  root.Add(Node::Text("time", IsoTime(time), "Time"));
  root.Add(MachineNode(context));
  // The ec, backend and wiz references are used only before the next root.Add, since that Add may
  // move the root's children.
  Node& ec = root.Add(Node::Object("ec", "EC"));
  ec.Add(Node::Text("version", context.ecVersion, "Version"));
  ec.Add(Node::Text("chip_id", context.chipLabel, "Chip id"));
  ec.Add(Node::Int("alternate_map", context.alternateMap, "Second address layout"));
  ec.Add(Node::Int("driver_mode", context.ecDriverMode, "Driver mode"));
  Node& backend = root.Add(Node::Object("backend", "Backend"));
  backend.Add(Node::Int("kind", context.backendKind, "Kind"));
  backend.Add(Node::Text("name", BackendName(context.backendKind), "Name"));
  backend.Add(
      Node::Bool("cycle_count_readable", context.cycleCountReadable, "Cycle count readable"));
  root.Add(AcNode(machine));
  root.Add(BatteryNode("battery1", battery1));
  root.Add(BatteryNode("battery2", battery2));
  Node& wiz = root.Add(Node::Object("power_wiz", "Power Wiz"));
  wiz.Add(
      Node::Int("remaining_capacity_mah", powerWiz.remainingCapacity, "Remaining capacity (mAh)"));
  const formats::PowerWizFigures figures = formats::ComputePowerWizFigures(powerWiz);
  wiz.Add(FiguresNode("s3", figures.s3));
  wiz.Add(FiguresNode("d3", figures.d3));
  // The figures are still computed and added first, so the host's tree has the same Power Wiz
  // keys, all null.
  if (context.host) NotProvided(wiz);  // the host has no S3/D3 readings
  return root;
}

Node LogRecord(long sample, std::chrono::system_clock::time_point time,
               const MachineReadings& machine, const interp::BatteryInfo& battery1,
               const interp::BatteryInfo& battery2) {
  Node root = Node::Object({});
  root.Add(Node::Int("schema", kSchemaVersion, "Schema"));
  root.Add(Node::Int("sample", sample, "Sample"));
  root.Add(Node::Text("time", IsoTime(time), "Time"));
  root.Add(AcNode(machine));
  // Each battery's full node is built first and then cut down to the logged fields.
  root.Add(Picked(BatteryNode("battery1", battery1)));
  root.Add(Picked(BatteryNode("battery2", battery2)));
  return root;
}

std::string RenderJson(const Node& root, bool compact) {
  // An indent of -1 gives a single line, otherwise two spaces. Non-ASCII text is kept as UTF-8,
  // and invalid UTF-8 is replaced instead of throwing. A newline ends the output.
  return ToJson(root).dump(compact ? -1 : 2, ' ', false,
                           nlohmann::ordered_json::error_handler_t::replace) +
         "\n";
}

std::string CsvField(const std::string& value) {
  // A value is quoted only when it holds a comma, a quote, CR or LF, and inner quotes are doubled:
  // a"b becomes "a""b".
  if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
  std::string quoted = "\"";
  for (const char c : value) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

namespace {

// Flattens the whole tree on each call and keeps either the names or the values, so a header and a
// row from trees of the same shape have the same columns.
std::string CsvLine(const Node& root, bool header) {
  std::vector<std::string> names;
  std::vector<std::string> values;
  Flatten(root, {}, names, values);
  const std::vector<std::string>& cells = header ? names : values;
  std::string line;
  for (std::size_t i = 0; i < cells.size(); ++i) line += (i == 0 ? "" : ",") + CsvField(cells[i]);
  return line + "\n";
}

}  // namespace

std::string CsvHeader(const Node& root) { return CsvLine(root, true); }
std::string CsvRow(const Node& root) { return CsvLine(root, false); }

std::string RenderText(const Node& root) {
  std::string out;
  // Top-level children start at depth 0 with no indent; the root itself has no line.
  for (const Node& child : root.children) Text(child, 0, out);
  return out;
}

}  // namespace cli
