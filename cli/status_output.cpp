/*
 * Builds the status report as one tree of Node values and renders that tree as indented text, JSON
 * or a two-line CSV. BatteryNode turns each BatteryInfo into an object. It replaces with null
 * every field whose reading state says it was not read, and every identity field the path to the
 * pack does not carry. StatusTree puts machine, EC, backend, AC, both batteries and the Power Wiz
 * figures under an unnamed root. All three renderers walk the same tree recursively, and children
 * keep the order they were added, which fixes both the JSON key order and the CSV column order.
 */
#include "cli/status_output.h"

#include "interp/file_text.h"
#include "interp/health_verdict.h"
#include "interp/identification_decoders.h"
#include "interp/number_text.h"
#include "interp/status_mode_texts.h"

#include <cstdio>
#include <utility>

namespace cli {
namespace {

// Battery texts hold one character per byte; the terminal, JSON and spreadsheets read UTF-8.
std::string Utf8(const std::wstring& text) {
  // Only the low byte of each character is used, read as Latin-1 and encoded as UTF-8: below 0x80
  // it stays one byte, otherwise it becomes two, so 0xE9 gives 0xC3 (0xC0|3) and 0xA9 (0x80|0x29).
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

// Splits at each LF and drops empty lines, so L"a\n\nb\n" gives {"a", "b"}. Because the loop runs
// while start is at most the size, a last line without LF is kept, and the loop ends once start
// passes the size.
std::vector<std::string> Lines(const std::wstring& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(L'\n', start);
    if (end == std::wstring::npos) end = text.size();
    if (end > start) lines.push_back(Utf8(text.substr(start, end - start)));
    start = end + 1;
  }
  return lines;
}

// A list of text children with empty keys; the text form prints them one per line and the CSV
// joins them with "; ".
Node TextList(std::string key, const std::vector<std::string>& lines, std::string label) {
  Node list = Node::List(std::move(key), std::move(label));
  for (const std::string& line : lines) list.Add(Node::Text({}, line));
  return list;
}

// A decoder applied to the character at `position`, or null when the text is shorter.
Node Decoded(std::string key, const std::wstring& text, std::size_t position,
             std::wstring (*decode)(wchar_t), bool available, std::string label) {
  // Null both when the caller rules decoding out and when the character is missing, for example
  // position 9 in a 5-character name. The key and label stay, so every form keeps the field.
  if (!available || position >= text.size()) return Node::Null(std::move(key), std::move(label));
  return Node::Text(std::move(key), Utf8(decode(text[position])), std::move(label));
}

Node FiguresNode(const char* key, const powerwiz::PowerFigures& figures) {
  // The label depends on the key's first letter: "s3" gives S3 and any other key gives D3.
  Node node = Node::Object(key, key[0] == 's' ? "S3" : "D3");
  node.Add(Node::Int("voltage_mv", figures.voltage, "Voltage (mV)"));
  node.Add(Node::Int("current_ma", figures.current, "Current (mA)"));
  node.Add(Node::Int("watt_mw", figures.watt, "Watt (mW)"));
  node.Add(Node::Int("run_time_min", figures.runTime, "Run time to empty (min)"));
  return node;
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04X", c);
          out += escape;
        } else {
          out += ch;
        }
    }
  }
  return out + "\"";
}

// Gives one leaf's printed form: JSON gets null, true/false and quoted text, while text and CSV
// get NA, yes/no and the bare text. kFixed already holds its digits from when it was built;
// containers give an empty string.
std::string Scalar(const Node& node, bool json) {
  switch (node.kind) {
    case Node::Kind::kNull:
      return json ? "null" : "NA";
    case Node::Kind::kBool:
      if (json) return node.flag ? "true" : "false";
      return node.flag ? "yes" : "no";
    case Node::Kind::kInt:
      return std::to_string(node.number);
    case Node::Kind::kFixed:
      return node.text;
    case Node::Kind::kText:
      return json ? JsonString(node.text) : node.text;
    default:
      return {};
  }
}

bool IsContainer(const Node& node) {
  return node.kind == Node::Kind::kObject || node.kind == Node::Kind::kList;
}

// Writes one node at the given nesting depth, two spaces per level. Containers recurse with
// depth+1 and close at their own depth's indent; empty containers print {} or [] with no line
// break.
void Json(const Node& node, int depth, std::string& out) {
  if (!IsContainer(node)) {
    out += Scalar(node, true);
    return;
  }
  const bool object = node.kind == Node::Kind::kObject;
  if (node.children.empty()) {
    out += object ? "{}" : "[]";
    return;
  }
  // Lists of scalars stay on one line.
  const bool inline_list = !object && !IsContainer(node.children.front()) &&
                           node.children.front().kind != Node::Kind::kText;
  out += object ? "{" : "[";
  const std::string indent(static_cast<std::size_t>(depth + 1) * 2, ' ');
  for (std::size_t i = 0; i < node.children.size(); ++i) {
    const Node& child = node.children[i];
    out += i == 0 ? "" : ",";
    out += inline_list ? (i == 0 ? "" : " ") : "\n" + indent;
    // Object children print their key; list children have empty keys, which are never printed.
    if (object) out += JsonString(child.key) + ": ";
    Json(child, depth + 1, out);
  }
  if (!inline_list) out += "\n" + std::string(static_cast<std::size_t>(depth) * 2, ' ');
  out += object ? "}" : "]";
}

// Collects one CSV column per leaf in tree order, pushing name and value together so index i
// always pairs them. Paths join keys with dots; the root's empty key adds no prefix, giving
// "battery1" and then "battery1.voltage_mv".
void Flatten(const Node& node, const std::string& path, std::vector<std::string>& names,
             std::vector<std::string>& values) {
  if (node.kind == Node::Kind::kObject) {
    for (const Node& child : node.children) {
      Flatten(child, path.empty() ? child.key : path + "." + child.key, names, values);
    }
    return;
  }
  if (node.kind == Node::Kind::kList) {
    const bool texts = !node.children.empty() && node.children.front().kind == Node::Kind::kText;
    // A text list, empty or not, becomes a single column, so the header does not change with the
    // number of status lines.
    if (texts || node.children.empty()) {
      std::string joined;
      for (const Node& child : node.children) joined += (joined.empty() ? "" : "; ") + child.text;
      names.push_back(path);
      values.push_back(joined);
      return;
    }
    // Other lists get numbered sub-columns starting at 1: three cells give cell_voltage_mv.1 to
    // cell_voltage_mv.3.
    for (std::size_t i = 0; i < node.children.size(); ++i) {
      Flatten(node.children[i], path + "." + std::to_string(i + 1), names, values);
    }
    return;
  }
  names.push_back(path);
  // Leaves use the non-JSON scalar form, so a null is NA and a bool is yes or no.
  values.push_back(Scalar(node, false));
}

// In the text form, an object prints its label on a line and its children one level deeper, and a
// leaf prints "label: value". A node without a label falls back to its key.
void Text(const Node& node, int depth, std::string& out) {
  const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
  const std::string& label = node.label.empty() ? node.key : node.label;
  if (node.kind == Node::Kind::kObject) {
    // An object at depth 0 or more prints its label as a heading; RenderText passes the root's
    // children rather than the root, so the unnamed root prints no heading.
    if (depth >= 0) out += indent + label + "\n";
    for (const Node& child : node.children) Text(child, depth + 1, out);
    return;
  }
  if (node.kind == Node::Kind::kList) {
    const bool texts = !node.children.empty() && node.children.front().kind == Node::Kind::kText;
    // Text lists, such as the status bits, put each line under the label, indented two more
    // spaces. Other lists, like the cell voltages, stay on the label's line, separated by spaces.
    if (texts) {
      out += indent + label + ":\n";
      for (const Node& child : node.children) out += indent + "  " + child.text + "\n";
      return;
    }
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
  // A list is built as an object with its kind changed; both start without children.
  Node node = Object(std::move(key), std::move(label));
  node.kind = Kind::kList;
  return node;
}

// Null is the kind a default Node already has, so only key and label are set here; the other
// scalar builders start from this one.
Node Node::Null(std::string key, std::string label) {
  Node node;
  node.key = std::move(key);
  node.label = std::move(label);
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

Node Node::Fixed(std::string key, double value, int decimals, std::string label) {
  Node node = Null(std::move(key), std::move(label));
  node.kind = Kind::kFixed;
  char digits[64];
  // The digits are fixed here, so every form prints the same text: 25.0 with 2 decimals becomes
  // "25.00".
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

// Returns a reference into children. Another Add on the same node may reallocate the vector, so
// the reference is used only until then, as BatteryNode and StatusTree do with their sub-objects.
Node& Node::Add(Node child) {
  children.push_back(std::move(child));
  return children.back();
}

// Names backend kinds 0 to 4; any other value prints "unknown" instead of failing.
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

Node BatteryNode(const std::string& key, interp::BatteryInfo info) {
  Node b = Node::Object(key, "Battery " + std::to_string(info.index));
  using F = interp::BatteryField;
  // A value the way to the battery did not give, or could not read, in a pack that was read.
  auto Provided = [&](F field) {
    // When the pack as a whole was not read okay, every field counts as provided and shows its
    // stored value. Only in a pack that was read okay does each field's own state decide.
    return info.states.pack != interp::ReadingState::kOk || info.states.IsOk(field);
  };
  auto Field = [&](F field, Node node) {
    // A field that was not provided becomes null under the same key and label, so the JSON keys
    // and CSV columns do not depend on what was read.
    return Provided(field) ? std::move(node) : Node::Null(node.key, node.label);
  };
  b.Add(Node::Int("index", info.index, "Index"));
  b.Add(Node::Bool("present", info.present, "Present"));
  b.Add(Node::Bool("ac_present", info.acPresent, "AC present"));
  // Any nonzero flag means USB; zero means the adapter.
  b.Add(Node::Text("ac_source", info.acSourceFlag != 0 ? "usb" : "adapter", "AC source"));
  b.Add(Field(F::kCharging, Node::Bool("charging", info.charging, "Charging")));
  b.Add(Field(F::kRelativeStateOfCharge,
              Node::Int("relative_state_of_charge_percent", info.relativeStateOfCharge,
                        "Relative state of charge (%)")));
  b.Add(Field(F::kAbsoluteStateOfCharge,
              Node::Int("absolute_state_of_charge_percent", info.absoluteStateOfCharge,
                        "Absolute state of charge (%)")));
  b.Add(Field(F::kRemainingCapacity, Node::Int("remaining_capacity_mah", info.remainingCapacity,
                                               "Remaining capacity (mAh)")));
  b.Add(Field(F::kFullChargeCapacity, Node::Int("full_charge_capacity_mah", info.fullChargeCapacity,
                                                "Full charge capacity (mAh)")));
  b.Add(Field(F::kDesignCapacity,
              Node::Int("design_capacity_mah", info.designCapacity, "Design capacity (mAh)")));
  b.Add(Field(F::kLifeCapacity,
              Node::Int("life_capacity_percent", info.lifeCapacity, "Life capacity (%)")));
  b.Add(Field(F::kVoltage, Node::Int("voltage_mv", info.voltage, "Voltage (mV)")));
  b.Add(Field(F::kCurrent, Node::Int("current_ma", info.current, "Current (mA)")));
  b.Add(Field(F::kAverageCurrent,
              Node::Int("average_current_ma", info.averageCurrent, "Average current (mA)")));
  b.Add(Field(F::kTemperature, Node::Fixed("temperature_c", static_cast<double>(info.temperature),
                                           2, "Temperature (C)")));
  b.Add(Field(
      F::kBatteryStatus,
      Node::Text("battery_status", interp::NarrowLatin1(interp::FormatWord(info.batteryStatus)),
                 "Battery status")));
  // The status bits share the battery-status field's state, so both go null together.
  b.Add(Field(F::kBatteryStatus,
              TextList("status_bits", Lines(interp::BuildStatusText(info)), "Status bits")));
  b.Add(Field(F::kRunTimeToEmpty,
              Node::Int("run_time_to_empty_min", info.runTimeToEmpty, "Run time to empty (min)")));
  b.Add(Field(F::kCycleCount, Node::Int("cycle_count", info.cycleCount, "Cycle count")));
  b.Add(Field(F::kChargingVoltage,
              Node::Int("charging_voltage_mv", info.chargingVoltage, "Charging voltage (mV)")));
  b.Add(Field(F::kChargingCurrent,
              Node::Int("charging_current_ma", info.chargingCurrent, "Charging current (mA)")));

  // Over I2C the panel shows "NA" for everything the battery block does not carry.
  const bool identity = !info.identityUnavailable;
  // The maker's identification characters mean nothing in another maker's pack.
  const bool decodable = identity && !info.hostMachine;
  b.Add(Node::Bool("identity_available", identity, "Identity available"));
  // Identity-block fields are null when the identity is unavailable. They still pass through
  // Field, so a field whose own state is not okay is null too.
  auto text = [&](F field, const char* k, const std::wstring& value, const char* label) {
    b.Add(Field(field, identity ? Node::Text(k, Utf8(value), label) : Node::Null(k, label)));
  };
  auto integer = [&](F field, const char* k, std::int64_t value, const char* label) {
    b.Add(Field(field, identity ? Node::Int(k, value, label) : Node::Null(k, label)));
  };
  text(F::kManufacturerName, "manufacturer_name", info.manufacturerName, "Manufacturer name");
  text(F::kDeviceChemistry, "device_chemistry", info.deviceChemistry, "Device chemistry");
  text(F::kDeviceName, "device_name", info.deviceName, "Device name");
  // The serial number is kept as text formatted with "%04X", not as an integer.
  text(F::kSerialNumber, "serial_number", interp::FormatNumber(info.serialNumber, 16, "%04X"),
       "Serial number");
  text(F::kBatteryMode, "battery_mode", interp::FormatWord(info.batteryMode), "Battery mode");
  // The mode bits need both the identity and the battery-mode field, the same rule the
  // battery_mode text follows.
  if (identity && Provided(F::kBatteryMode)) {
    b.Add(TextList("mode_bits", Lines(interp::BuildModeText(info)), "Mode bits"));
  } else {
    b.Add(Node::Null("mode_bits", "Mode bits"));
  }
  text(F::kPackConfig, "pack_config", info.packConfigText, "Pack configuration");
  integer(F::kThrottleTemperature, "throttle_temperature_c", info.throttleTemperature,
          "Throttle temperature (C)");
  integer(F::kThrottleCurrentLimit, "throttle_current_limit_ma", info.throttleCurrentLimit,
          "Throttle current limit (mA)");
  integer(F::kDesignVoltage, "design_voltage_mv", info.designVoltage, "Design voltage (mV)");
  integer(F::kMaxError, "max_error_percent", info.maxError, "Max error (%)");
  b.Add(identity && Provided(F::kVeryLowVoltage)
            ? Node::Fixed("very_low_voltage_v", static_cast<double>(info.veryLowVoltage), 2,
                          "Very low voltage (V)")
            : Node::Null("very_low_voltage_v", "Very low voltage (V)"));
  // Only cell 1's state is checked. When it is okay every entry of cellVoltage is listed;
  // otherwise the whole list is null.
  if (identity && Provided(F::kCellVoltage1)) {
    Node cells = Node::List("cell_voltage_mv", "Cell voltages (mV)");
    for (const std::uint16_t cell : info.cellVoltage) cells.Add(Node::Int({}, cell));
    b.Add(std::move(cells));
  } else {
    b.Add(Node::Null("cell_voltage_mv", "Cell voltages (mV)"));
  }

  // decoded is used only before the next b.Add, while the reference is still valid.
  Node& decoded = b.Add(Node::Object("identity", "Identification characters"));
  const std::wstring& name = info.manufacturerName;
  const std::wstring& chemistry = info.deviceChemistry;
  auto identityValue = [&](const char* k, const std::wstring& source, std::size_t position,
                           std::wstring (*decode)(wchar_t), const char* label) {
    decoded.Add(Decoded(k, source, position, decode, decodable, label));
  };
  // Reads fixed character positions: 3 and 6 to 9 of the manufacturer name, and 0 to 2 of the
  // device chemistry. Each is null when the text is too short or decoding is ruled out.
  identityValue("gauge_type", name, 3, interp::DecodeGaugeType, "Gauge type");
  identityValue("throttle_current", name, 6, interp::DecodeThrottleCurrent, "Throttle current");
  identityValue("throttle_temperature", name, 7, interp::DecodeThrottleTemperature,
                "Throttle temperature");
  identityValue("very_low_voltage", name, 8, interp::DecodeVeryLowVoltage, "Very low voltage");
  identityValue("pack_config", name, 9, interp::DecodePackConfig, "Pack configuration");
  identityValue("cell_chemistry", chemistry, 0, interp::DecodeCellChemistry, "Cell chemistry");
  identityValue("cell_supplier", chemistry, 1, interp::DecodeCellSupplier, "Cell supplier");
  identityValue("pack_vendor", chemistry, 2, interp::DecodePackVendor, "Pack vendor");

  // The host has no throttle set-points.
  if (info.hostMachine) {
    b.Add(Node::Null("throttle_on_ma", "Throttle on (mA)"));
    b.Add(Node::Null("throttle_off_ma", "Throttle off (mA)"));
  } else {
    b.Add(Node::Int("throttle_on_ma", interp::ThrottleWordAsShown(info.throttleOnCurrent),
                    "Throttle on (mA)"));
    b.Add(Node::Int("throttle_off_ma", interp::ThrottleWordAsShown(info.throttleOffCurrent),
                    "Throttle off (mA)"));
  }

  Node& health = b.Add(Node::Object("health", "Health"));
  const int verdict = interp::GetHealthVerdict(info);
  // The verdict is kept as an integer, so JSON and CSV carry -1, 0 or 1 as the label lists.
  health.Add(Node::Int("verdict", verdict, "Verdict (-1 none, 0 FAIL, 1 PASS)"));
  health.Add(Node::Text("text", Utf8(interp::GetHealthText(info)), "Text"));
  // A healthEntry already cached on this copy is used; otherwise the row is matched now.
  const interp::BatteryHealthItem& row =
      info.healthEntry.has_value() ? *info.healthEntry : interp::MatchHealthItem(info);
  health.Add(Node::Int("threshold", row.threshold, "Cycle count threshold"));
  return b;
}

Node StatusTree(const StatusContext& context, const interp::BatteryInfo& battery1,
                const interp::BatteryInfo& battery2, const powerwiz::PowerWizData& powerWiz) {
  // The root's key is empty; RenderText skips the root and Flatten adds no prefix for it.
  Node root = Node::Object({});
  root.Add(Node::Text("program", "packwatch-cli", "Program"));
  root.Add(Node::Text("version", PACKWATCH_VERSION, "Version"));
  Node& machine = root.Add(Node::Object("machine", "Machine"));
  machine.Add(
      Node::Text("kind", std::string(session::MachineKindName(context.machine.kind)), "Kind"));
  // An empty machine name prints as null rather than as an empty string.
  machine.Add(context.machine.name.empty() ? Node::Null("name", "Name")
                                           : Node::Text("name", context.machine.name, "Name"));
  Node& ec = root.Add(Node::Object("ec", "EC"));
  ec.Add(Node::Text("version", context.ecVersion, "Version"));
  ec.Add(Node::Text("chip_id", context.chipLabel, "Chip id"));
  ec.Add(Node::Int("alternate_map", context.alternateMap, "Second address layout"));
  ec.Add(Node::Int("driver_mode", context.ecDriverMode, "Driver mode"));
  Node& backend = root.Add(Node::Object("backend", "Backend"));
  backend.Add(Node::Int("kind", context.backendKind, "Kind"));
  // Both the raw kind and its name are kept, so scripts can read either.
  backend.Add(Node::Text("name", BackendName(context.backendKind), "Name"));
  backend.Add(
      Node::Bool("cycle_count_readable", context.cycleCountReadable, "Cycle count readable"));
  Node& ac = root.Add(Node::Object("ac", "AC"));
  ac.Add(Node::Bool("present", context.acPresent, "Present"));
  ac.Add(Node::Text("source", context.acSourceFlag != 0 ? "usb" : "adapter", "Source"));
  root.Add(BatteryNode("battery1", battery1));
  root.Add(BatteryNode("battery2", battery2));
  Node& wiz = root.Add(Node::Object("power_wiz", "Power Wiz"));
  // The host has no S3/D3 readings.
  if (context.machine.kind == session::MachineKind::kHost) {
    wiz.Add(Node::Null("remaining_capacity_mah", "Remaining capacity (mAh)"));
    wiz.Add(Node::Null("s3", "S3"));
    wiz.Add(Node::Null("d3", "D3"));
    return root;
  }
  wiz.Add(
      Node::Int("remaining_capacity_mah", powerWiz.remainingCapacity, "Remaining capacity (mAh)"));
  // S3 and D3 come from one computation over the same data.
  const powerwiz::PowerWizFigures figures = powerwiz::ComputePowerWizFigures(powerWiz);
  wiz.Add(FiguresNode("s3", figures.s3));
  wiz.Add(FiguresNode("d3", figures.d3));
  return root;
}

// The output ends in a newline after the closing brace.
std::string RenderJson(const Node& root) {
  std::string out;
  Json(root, 0, out);
  return out + "\n";
}

std::string CsvField(const std::string& value) {
  // Plain values pass through unchanged. Otherwise the value is quoted with each quote doubled, so
  // a"b becomes "a""b".
  if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
  std::string quoted = "\"";
  for (const char c : value) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

// Produces two lines, header then values, each ending in LF; column i of both lines comes from the
// same leaf.
std::string RenderCsv(const Node& root) {
  std::vector<std::string> names;
  std::vector<std::string> values;
  Flatten(root, {}, names, values);
  std::string header;
  std::string row;
  for (std::size_t i = 0; i < names.size(); ++i) {
    header += (i == 0 ? "" : ",") + CsvField(names[i]);
    row += (i == 0 ? "" : ",") + CsvField(values[i]);
  }
  return header + "\n" + row + "\n";
}

// Prints only the root's children, at depth 0, so the top sections start at the left margin.
std::string RenderText(const Node& root) {
  std::string out;
  for (const Node& child : root.children) Text(child, 0, out);
  return out;
}

}  // namespace cli
