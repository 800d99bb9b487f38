/*
 * Maps the kernel's power_supply class into the BatteryInfo record. BeginRefresh lists the class
 * folder, keeps up to two Battery entries as bays and notes whether any Mains or USB adapter is
 * online. ReadBattery then reads one bay's uevent file, and ParseUevent turns its prefixed lines
 * into lower-case keys. Converter fills the record field by field, scaling micro-units to
 * milli-units, and marks each field ok, not provided or unreadable with a one-line reason.
 * BeginRefresh must run before ReadBattery, because the bays and adapter state come from it.
 */
#include "host/power_supply.h"

#include "host/kernel_files.h"
#include "interp/file_text.h"

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <optional>
#include <utility>

namespace host {
namespace {

using interp::BatteryField;
using interp::ReadingState;
using Attributes = std::map<std::string, std::string, std::less<>>;

// Only uevent lines with this prefix are kept, and the prefix is cut off before the key is
// lowered.
constexpr std::string_view kPrefix = "POWER_SUPPLY_";

// Fields the kernel's battery class has no attribute for.
constexpr BatteryField kNeverProvided[] = {
    BatteryField::kPackConfig,
    BatteryField::kBatteryMode,
    BatteryField::kMaxError,
    BatteryField::kAbsoluteStateOfCharge,
    BatteryField::kBatteryStatus,
    BatteryField::kCellVoltage1,
    BatteryField::kCellVoltage2,
    BatteryField::kCellVoltage3,
    BatteryField::kCellVoltage4,
    BatteryField::kThrottleCurrentLimit,
    BatteryField::kThrottleTemperature,
    BatteryField::kVeryLowVoltage,
};

// Lowers ASCII letters only, independent of locale, so VOLTAGE_NOW becomes voltage_now.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Reads the attributes of one battery into the record, one field at a time.
class Converter {
 public:
  Converter(const Attributes& attributes, std::string_view name, interp::BatteryInfo& info)
      : attributes_(attributes), name_(name), info_(info) {}

  // The order matters. Status comes first because Signed uses its flags. The microvolts feed the
  // power-to-current conversion, and the design voltage feeds the energy capacities. Life capacity
  // comes last because it needs both capacities to be ok.
  void Run() {
    info_.present = true;
    info_.hostMachine = true;
    info_.identityUnavailable = false;
    info_.states.MarkRead();
    // Fields with no attribute are marked not provided and zeroed below, so the record carries no
    // stale values.
    for (const BatteryField field : kNeverProvided) NotProvided(field);
    info_.batteryMode = 0;
    info_.maxError = 0;
    info_.absoluteStateOfCharge = 0;
    info_.batteryStatus = 0;
    info_.packConfigText = L"NA";
    info_.cellVoltage = {};
    info_.throttleCurrentLimit = 0;
    info_.throttleTemperature = 0;
    info_.veryLowVoltage = 0.0f;

    const std::string* status = Find("status");
    // Any other status, such as Full, leaves both flags false, so currents keep the driver's sign.
    discharging_ = status != nullptr && *status == "Discharging";
    charging_ = status != nullptr && *status == "Charging";
    info_.charging = charging_;
    // Only a missing status marks charging not provided; any other text still counts as read, with
    // charging false.
    if (status == nullptr) NotProvided(BatteryField::kCharging);

    Texts();
    const std::optional<long long> microvolts = Number("voltage_now", BatteryField::kVoltage);
    // Converts µV to mV by integer division; for example, 12345678 gives 12345.
    Store(BatteryField::kVoltage, info_.voltage, Scaled(microvolts, 1000), "voltage_now");
    Currents(microvolts);
    // capacity is a percentage, so `most` caps it at 100; for example, 101 is marked unreadable.
    Store(BatteryField::kRelativeStateOfCharge, info_.relativeStateOfCharge,
          Number("capacity", BatteryField::kRelativeStateOfCharge), "capacity", 100);
    const std::optional<long long> designMicrovolts = DesignVoltage();
    Capacities(designMicrovolts);
    Store(BatteryField::kCycleCount, info_.cycleCount,
          Number("cycle_count", BatteryField::kCycleCount), "cycle_count");
    Temperature();
    // The smart-battery driver gives the pack's requested charging current and voltage as the
    // _max attributes.
    const char* chargeCurrent =
        Has("constant_charge_current") ? "constant_charge_current" : "constant_charge_current_max";
    Store(BatteryField::kChargingCurrent, info_.chargingCurrent,
          Scaled(Number(chargeCurrent, BatteryField::kChargingCurrent), 1000), chargeCurrent);
    const char* chargeVoltage =
        Has("constant_charge_voltage") ? "constant_charge_voltage" : "constant_charge_voltage_max";
    Store(BatteryField::kChargingVoltage, info_.chargingVoltage,
          Scaled(Number(chargeVoltage, BatteryField::kChargingVoltage), 1000), chargeVoltage);
    RunTime();
    if (info_.states.IsOk(BatteryField::kFullChargeCapacity) &&
        info_.states.IsOk(BatteryField::kDesignCapacity)) {
      info_.lifeCapacity =
          interp::ComputeLifeCapacity(info_.fullChargeCapacity, info_.designCapacity);
    } else {
      info_.lifeCapacity = 0;
      NotProvided(BatteryField::kLifeCapacity);
    }
  }

 private:
  // The map's transparent comparator lets a string_view key search it without building a string.
  const std::string* Find(std::string_view key) const {
    const auto found = attributes_.find(key);
    return found != attributes_.end() ? &found->second : nullptr;
  }
  bool Has(std::string_view key) const { return Find(key) != nullptr; }

  void NotProvided(BatteryField field) { info_.states.Set(field, ReadingState::kNotProvided); }
  void Fail(BatteryField field, std::string_view key, const std::string& why) {
    // Prefixes the reason with the battery's name and key; for example, "BAT0: capacity "x" is not
    // a number".
    info_.states.Fail(field, std::string(name_) + ": " + std::string(key) + " " + why);
  }

  // The attribute as a whole number; missing: not provided; anything else: unreadable.
  std::optional<long long> Number(std::string_view key, BatteryField field) {
    const std::string* text = Find(key);
    if (text == nullptr) {
      NotProvided(field);
      return std::nullopt;
    }
    // errno is cleared first because strtoll sets ERANGE only on overflow and otherwise leaves it
    // as it was.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text->c_str(), &end, 10);
    // Rejects empty text and trailing characters: "12a" or "12 " fails. Leading whitespace and a
    // sign, which strtoll accepts, pass.
    if (text->empty() || end != text->c_str() + text->size()) {
      Fail(field, key, "\"" + text->substr(0, 40) + "\" is not a number");
      return std::nullopt;
    }
    if (errno == ERANGE) {
      Fail(field, key, "\"" + text->substr(0, 40) + "\" is too large");
      return std::nullopt;
    }
    return value;
  }

  static std::optional<long long> Scaled(std::optional<long long> value, long long divisor) {
    if (!value) return std::nullopt;
    // Truncates toward zero; for example, -1500 over 1000 gives -1.
    return *value / divisor;
  }

  // Stores `value` in `target` when it fits the record's field (and `most`), else unreadable.
  template <typename T>
  void Store(BatteryField field, T& target, std::optional<long long> value, std::string_view key,
             long long most = std::numeric_limits<T>::max()) {
    // The target is zeroed first, so every early return leaves 0 rather than an old reading.
    target = 0;
    // A field that Number already marked not provided or failed keeps that state and stores
    // nothing.
    if (!info_.states.IsOk(field)) return;
    if (!value) return;
    const long long least = std::numeric_limits<T>::min();
    // The lower bound is the type's minimum; for example, for the uint16_t capacities, -5 and
    // 70000 both fail.
    if (*value < least || *value > most) {
      Fail(field, key, std::to_string(*value) + " is out of range");
      return;
    }
    target = static_cast<T>(*value);
  }

  // Negative while discharging, positive while charging, whatever sign the driver uses.
  std::optional<long long> Signed(std::optional<long long> value) const {
    if (!value) return std::nullopt;
    // For example, +800 while Discharging gives -800, and -800 while Charging gives +800. With
    // neither status, the value keeps its sign.
    const long long magnitude = *value < 0 ? -*value : *value;
    if (discharging_) return -magnitude;
    if (charging_) return magnitude;
    return *value;
  }

  void Currents(std::optional<long long> microvolts) {
    std::optional<long long> milliamps;
    if (Has("current_now")) {
      milliamps = Scaled(Number("current_now", BatteryField::kCurrent), 1000);
    } else if (Has("power_now")) {
      // Power in µW over voltage in µV is amperes.
      const std::optional<long long> microwatts = Number("power_now", BatteryField::kCurrent);
      // Needs a positive voltage. The 2^40 bound keeps microwatts times 1000 inside long long. For
      // example, 15000000 µW at 12000000 µV gives 1250 mA.
      if (microwatts && microvolts && *microvolts > 0 && *microwatts < (1LL << 40)) {
        milliamps = *microwatts * 1000 / *microvolts;
      } else if (microwatts && info_.states.IsOk(BatteryField::kCurrent)) {
        Fail(BatteryField::kCurrent, "power_now",
             "cannot be turned into a current without "
             "a voltage_now");
      }
    } else {
      NotProvided(BatteryField::kCurrent);
    }
    Store(BatteryField::kCurrent, info_.current, Signed(milliamps), "current_now");
    // current_avg has no power fallback, so when it is missing the field is not provided.
    Store(BatteryField::kAverageCurrent, info_.averageCurrent,
          Signed(Scaled(Number("current_avg", BatteryField::kAverageCurrent), 1000)),
          "current_avg");
  }

  std::optional<long long> DesignVoltage() {
    // voltage_min_design is preferred, and voltage_max_design is used only when it is absent.
    const char* key = Has("voltage_min_design") ? "voltage_min_design" : "voltage_max_design";
    const std::optional<long long> microvolts = Number(key, BatteryField::kDesignVoltage);
    Store(BatteryField::kDesignVoltage, info_.designVoltage, Scaled(microvolts, 1000), key);
    // Returns the raw microvolts only when the field stored cleanly, so an out-of-range design
    // voltage also blocks energy conversion.
    return info_.states.IsOk(BatteryField::kDesignVoltage) ? microvolts : std::nullopt;
  }

  // One capacity from charge_<suffix> (µAh) or energy_<suffix> (µWh over the design voltage).
  void Capacity(BatteryField field, std::uint16_t& target, const std::string& suffix,
                std::optional<long long> designMicrovolts) {
    const std::string charge = "charge_" + suffix;
    const std::string energy = "energy_" + suffix;
    // charge_ wins when present. When neither attribute exists, the charge_ path runs, so the
    // field is marked not provided.
    if (Has(charge) || !Has(energy)) {
      Store(field, target, Scaled(Number(charge, field), 1000), charge);
      return;
    }
    const std::optional<long long> microwattHours = Number(energy, field);
    // Here the energy attribute exists, so Number has already marked the field unreadable.
    if (!microwattHours) {
      target = 0;
      return;
    }
    if (!designMicrovolts || *designMicrovolts <= 0) {
      target = 0;
      Fail(field, energy, "is energy, and there is no voltage_min_design to turn it into mAh");
      return;
    }
    // Values outside 0 to 2^40 µWh go to Store unconverted, where they fail the range check
    // instead of overflowing the multiplication.
    if (*microwattHours < 0 || *microwattHours > (1LL << 40)) {
      Store(field, target, *microwattHours, energy);
      return;
    }
    // µWh × 1000 / µV gives mAh; for example, 50000000 µWh at 11400000 µV gives 4385 mAh.
    Store(field, target, *microwattHours * 1000 / *designMicrovolts, energy);
  }

  void Capacities(std::optional<long long> designMicrovolts) {
    Capacity(BatteryField::kRemainingCapacity, info_.remainingCapacity, "now", designMicrovolts);
    Capacity(BatteryField::kFullChargeCapacity, info_.fullChargeCapacity, "full", designMicrovolts);
    Capacity(BatteryField::kDesignCapacity, info_.designCapacity, "full_design", designMicrovolts);
  }

  void Temperature() {
    info_.temperature = 0.0f;
    const std::optional<long long> tenths = Number("temp", BatteryField::kTemperature);
    if (!tenths) return;
    // temp is in tenths of a degree Celsius, so -2730 is absolute zero and 10000 is 1000 °C; for
    // example, 315 gives 31.5.
    if (*tenths < -2730 || *tenths > 10000) {
      Fail(BatteryField::kTemperature, "temp", std::to_string(*tenths) + " is out of range");
      return;
    }
    info_.temperature = static_cast<float>(*tenths) / 10.0f;
  }

  void RunTime() {
    // time_to_empty is in seconds, and dividing by 60 gives minutes; for example, 5430 gives 90.
    const char* key = Has("time_to_empty_now") ? "time_to_empty_now" : "time_to_empty_avg";
    Store(BatteryField::kRunTimeToEmpty, info_.runTimeToEmpty,
          Scaled(Number(key, BatteryField::kRunTimeToEmpty), 60), key);
  }

  void Text(BatteryField field, std::wstring& target, std::string_view key) {
    const std::string* text = Find(key);
    // An empty value counts as missing; either way the text becomes "NA".
    if (text == nullptr || text->empty()) {
      target = L"NA";
      NotProvided(field);
      return;
    }
    target = interp::WidenLatin1(*text);
  }

  void Texts() {
    Text(BatteryField::kManufacturerName, info_.manufacturerName, "manufacturer");
    Text(BatteryField::kDeviceName, info_.deviceName, "model_name");
    Text(BatteryField::kDeviceChemistry, info_.deviceChemistry, "technology");
    // The kernel's serial number is a text: decimal as most firmware gives it, four hex digits
    // from the smart-battery driver, letters from some. It is shown as the kernel gives it; the
    // record's word holds it too when it is a number that fits, as a report's file name wants.
    info_.serialNumber = 0;
    const std::string* serial = Find("serial_number");
    std::string trimmed;
    if (serial != nullptr) {
      // Only spaces are trimmed, so an all-space value leaves trimmed empty and the field not
      // provided.
      const std::size_t first = serial->find_first_not_of(' ');
      const std::size_t last = serial->find_last_not_of(' ');
      if (first != std::string::npos) trimmed = serial->substr(first, last - first + 1);
    }
    if (trimmed.empty()) {
      NotProvided(BatteryField::kSerialNumber);
      return;
    }
    constexpr std::size_t kSerialTextLimit = 40;
    if (trimmed.size() > kSerialTextLimit) {
      Fail(BatteryField::kSerialNumber, "serial_number",
           "\"" + trimmed.substr(0, kSerialTextLimit) + "...\" is longer than a serial number");
      return;
    }
    info_.serialNumberText = interp::WidenLatin1(trimmed);
    // For example, "0x1A2B" and "1a2b" parse as hex to 6699, and "12345" parses as decimal.
    // "70000" and "AB-12" keep only the text, with serialNumber left at 0.
    const bool prefixed = trimmed.rfind("0x", 0) == 0 || trimmed.rfind("0X", 0) == 0;
    const bool hex = prefixed || trimmed.find_first_of("abcdefABCDEF") != std::string::npos;
    const std::string digits = prefixed ? trimmed.substr(2) : trimmed;
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(digits.c_str(), &end, hex ? 16 : 10);
    // The '-' test is needed because strtoull accepts a minus sign and negates the result.
    if (!digits.empty() && digits[0] != '-' && end == digits.c_str() + digits.size() &&
        errno != ERANGE && value <= 0xFFFF) {
      info_.serialNumber = static_cast<std::uint16_t>(value);
    }
  }

  const Attributes& attributes_;
  std::string_view name_;
  interp::BatteryInfo& info_;
  bool discharging_ = false;
  bool charging_ = false;
};

// Fills `info` as a bay without a pack, keeping what the record's owner set.
void MarkAbsent(interp::BatteryInfo& info) {
  interp::ResetBatteryInfo(info);
  // Set after the reset, so an absent bay is still marked as the host's.
  info.hostMachine = true;
}

}  // namespace

// Keeps only KEY=VALUE lines with the prefix and a non-empty key, and a later duplicate key
// overwrites the earlier one. For example, "POWER_SUPPLY_VOLTAGE_NOW=12000000" becomes voltage_now
// mapped to "12000000".
Attributes ParseUevent(std::string_view text) {
  Attributes attributes;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    // end + 1 may step past the text's end; the loop condition then stops the scan.
    start = end + 1;
    if (line.rfind(kPrefix, 0) != 0) continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = line.substr(kPrefix.size(), equals - kPrefix.size());
    if (key.empty()) continue;
    // Only the key is lowered; values such as Discharging keep their case, which Run compares
    // exactly.
    attributes[Lower(key)] = std::string(line.substr(equals + 1));
  }
  return attributes;
}

void ConvertBattery(const Attributes& attributes, std::string_view name,
                    interp::BatteryInfo& info) {
  Converter(attributes, name, info).Run();
}

PowerSupplies::PowerSupplies(std::string sysfsRoot)
    : folder_(std::move(sysfsRoot) + "/class/power_supply/") {}

// Caches each entry's type, so repeated refreshes read a type file once per name.
std::string PowerSupplies::TypeOf(const std::string& name) {
  const auto found = types_.find(name);
  if (found != types_.end()) return found->second;
  const FileText type = ReadAttribute(folder_ + name + "/type");
  // An entry whose type cannot be read is asked again next time.
  if (!type.ok) return {};
  return types_[name] = type.text;
}

void PowerSupplies::BeginRefresh() {
  batteries_.clear();
  adapters_.clear();
  for (const std::string& name : ListFolder(folder_)) {
    const std::string type = TypeOf(name);
    if (type == "Battery") {
      // Only the first two batteries in sorted name order become bays 0 and 1; any further ones
      // are ignored.
      if (batteries_.size() < 2) batteries_.push_back(name);
    } else if (type == "Mains" || type == "USB") {
      adapters_.push_back(name);
    }
  }
  acPresent_ = false;
  bool mains = false;
  for (const std::string& name : adapters_) {
    const FileText online = ReadAttribute(folder_ + name + "/online");
    // An adapter counts only when its online attribute reads exactly "1".
    if (!online.ok || online.text != "1") continue;
    acPresent_ = true;
    if (TypeOf(name) == "Mains") mains = true;
  }
  // True when power is present but comes only from USB adapters; ReadBattery reports this as
  // acSourceFlag 1.
  usbOnly_ = acPresent_ && !mains;
}

std::string PowerSupplies::BatteryName(int bay) const {
  // A negative or out-of-range bay gives an empty name, which ReadBattery treats as no pack.
  return bay >= 0 && static_cast<std::size_t>(bay) < batteries_.size()
             ? batteries_[static_cast<std::size_t>(bay)]
             : std::string();
}

void PowerSupplies::ReadBattery(int bay, interp::BatteryInfo& info) {
  const std::string name = BatteryName(bay);
  if (name.empty()) {
    MarkAbsent(info);
    return;
  }
  const std::string path = folder_ + name + "/uevent";
  const FileText uevent = ReadAttribute(path);
  if (!uevent.ok) {
    MarkAbsent(info);
    std::string reason = DescribeFailure(path, uevent.error);
    // ENOENT here means the entry vanished after BeginRefresh listed it.
    if (uevent.error == ENOENT) reason += " (the battery's entry went away)";
    info.states.MarkUnreadable(std::move(reason));
    return;
  }
  const Attributes attributes = ParseUevent(uevent.text);
  const auto present = attributes.find("present");
  // A present value of "0" marks an empty bay, while a missing present attribute counts as a pack.
  if (present != attributes.end() && present->second == "0") {
    MarkAbsent(info);
    return;
  }
  ConvertBattery(attributes, name, info);
  // The adapter state comes from the last BeginRefresh and is set after conversion.
  info.acPresent = acPresent_;
  info.acSourceFlag = usbOnly_ ? 1 : 0;
}

// Reads each type directly, without TypeOf's cache, and stops at the first Battery.
bool KernelListsBattery(const std::string& sysfsRoot) {
  const std::string folder = sysfsRoot + "/class/power_supply/";
  for (const std::string& name : ListFolder(folder)) {
    const FileText type = ReadAttribute(folder + name + "/type");
    if (type.ok && type.text == "Battery") return true;
  }
  return false;
}

}  // namespace host
