// The kernel's batteries and power adapters (class/power_supply). Up to two entries of type
// Battery, in name order, are battery 1 and 2; AC is on when an entry of type Mains or USB is
// online. Each battery's uevent file is read once per refresh: one read gives every attribute,
// and on a real notebook every read of an attribute runs the firmware's battery method.
#pragma once

#include "interp/battery_info.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// The POWER_SUPPLY_* lines of a uevent file, keyed by the lower-case attribute name
// ("voltage_now"). Lines of another form are skipped.
std::map<std::string, std::string, std::less<>> ParseUevent(std::string_view text);

// Converts the attributes of one battery into `info` in the record's units: mV, mA (negative
// while discharging), mAh (energy through voltage_min_design), °C, minutes. What the attributes
// do not give is "not provided"; a value that is no number or out of the record's range is
// "unreadable", with a message naming the entry and the attribute. `name` is the entry's name.
// `info`'s index, health table and set-points are left alone.
void ConvertBattery(const std::map<std::string, std::string, std::less<>>& attributes,
                    std::string_view name, interp::BatteryInfo& info);

class PowerSupplies {
 public:
  // `sysfsRoot` stands in for /sys.
  explicit PowerSupplies(std::string sysfsRoot);

  // Lists the entries again and reads AC. Call once per refresh, before the batteries.
  void BeginRefresh();
  // Fills `info` with battery `bay` (0 or 1): absent when the kernel lists no such battery or it
  // says not present, unreadable when its uevent cannot be read.
  void ReadBattery(int bay, interp::BatteryInfo& info);

  bool acPresent() const { return acPresent_; }
  // AC comes from USB only (no Mains entry online).
  bool usbOnly() const { return usbOnly_; }
  // The entry's name of battery `bay`, empty when there is none.
  std::string BatteryName(int bay) const;

 private:
  std::string TypeOf(const std::string& name);

  std::string folder_;
  std::map<std::string, std::string, std::less<>> types_;  // entry name -> type, read once
  std::vector<std::string> batteries_;
  std::vector<std::string> adapters_;
  bool acPresent_ = false;
  bool usbOnly_ = false;
};

// The kernel lists at least one entry of type Battery.
bool KernelListsBattery(const std::string& sysfsRoot);

}  // namespace host
