// A folder that stands in for /sys (PACKWATCH_SYSFS points at it while the fixture lives):
// power_supply entries written from uevent texts, DMI files and the ec_sys EC RAM file. The
// machines below model the attribute sets real drivers publish.
#pragma once

#include "tests/support/scoped_folders.h"

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace testing_support {

// An ACPI battery whose firmware reports energy (µWh) and power (no current_now): a notebook
// discharging.
inline constexpr const char* kAcpiEnergyBattery =
    "POWER_SUPPLY_NAME=BAT0\nPOWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_STATUS=Discharging\n"
    "POWER_SUPPLY_PRESENT=1\nPOWER_SUPPLY_TECHNOLOGY=Li-poly\nPOWER_SUPPLY_CYCLE_COUNT=412\n"
    "POWER_SUPPLY_VOLTAGE_MIN_DESIGN=11400000\nPOWER_SUPPLY_VOLTAGE_NOW=11952000\n"
    "POWER_SUPPLY_POWER_NOW=7530000\nPOWER_SUPPLY_ENERGY_FULL_DESIGN=57000000\n"
    "POWER_SUPPLY_ENERGY_FULL=48450000\nPOWER_SUPPLY_ENERGY_NOW=30210000\n"
    "POWER_SUPPLY_CAPACITY=62\nPOWER_SUPPLY_CAPACITY_LEVEL=Normal\n"
    "POWER_SUPPLY_MODEL_NAME=CT-57W4\nPOWER_SUPPLY_MANUFACTURER=Celltron\n"
    "POWER_SUPPLY_SERIAL_NUMBER= 1234\n";

// An ACPI battery whose firmware reports charge (µAh) and current, charging on AC; the current
// is given positive, as that driver does.
inline constexpr const char* kAcpiChargeBattery =
    "POWER_SUPPLY_NAME=BAT1\nPOWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_STATUS=Charging\n"
    "POWER_SUPPLY_PRESENT=1\nPOWER_SUPPLY_TECHNOLOGY=Li-ion\nPOWER_SUPPLY_CYCLE_COUNT=0\n"
    "POWER_SUPPLY_VOLTAGE_MIN_DESIGN=7600000\nPOWER_SUPPLY_VOLTAGE_NOW=8321000\n"
    "POWER_SUPPLY_CURRENT_NOW=1520000\nPOWER_SUPPLY_CHARGE_FULL_DESIGN=6186000\n"
    "POWER_SUPPLY_CHARGE_FULL=5913000\nPOWER_SUPPLY_CHARGE_NOW=2956000\n"
    "POWER_SUPPLY_CAPACITY=50\nPOWER_SUPPLY_CAPACITY_LEVEL=Normal\n"
    "POWER_SUPPLY_MODEL_NAME=AX 46WH\nPOWER_SUPPLY_MANUFACTURER=Anvolt\n"
    "POWER_SUPPLY_SERIAL_NUMBER=4021\n";

// A smart battery on the SMBus (the kernel's SBS driver): signed current and average current,
// temperature, run time, charging current and voltage in the _max attributes, a hexadecimal
// serial number.
inline constexpr const char* kSbsBattery =
    "POWER_SUPPLY_NAME=sbs-9-000b\nPOWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_STATUS=Discharging\n"
    "POWER_SUPPLY_HEALTH=Good\nPOWER_SUPPLY_PRESENT=1\nPOWER_SUPPLY_TECHNOLOGY=Li-ion\n"
    "POWER_SUPPLY_CYCLE_COUNT=87\nPOWER_SUPPLY_VOLTAGE_NOW=12304000\n"
    "POWER_SUPPLY_CURRENT_NOW=-845000\nPOWER_SUPPLY_CURRENT_AVG=-910000\n"
    "POWER_SUPPLY_CAPACITY=81\nPOWER_SUPPLY_TEMP=297\nPOWER_SUPPLY_TIME_TO_EMPTY_AVG=15960\n"
    "POWER_SUPPLY_TIME_TO_FULL_AVG=65535\nPOWER_SUPPLY_SERIAL_NUMBER=1a2b\n"
    "POWER_SUPPLY_VOLTAGE_MIN_DESIGN=10800000\nPOWER_SUPPLY_VOLTAGE_MAX_DESIGN=12600000\n"
    "POWER_SUPPLY_CHARGE_NOW=3300000\nPOWER_SUPPLY_CHARGE_FULL=4070000\n"
    "POWER_SUPPLY_CHARGE_FULL_DESIGN=4400000\n"
    "POWER_SUPPLY_CONSTANT_CHARGE_CURRENT_MAX=2000000\n"
    "POWER_SUPPLY_CONSTANT_CHARGE_VOLTAGE_MAX=12600000\nPOWER_SUPPLY_MANUFACTURE_YEAR=2023\n"
    "POWER_SUPPLY_MODEL_NAME=SG-4400\nPOWER_SUPPLY_MANUFACTURER=Smartgauge Inc\n";

// An ACPI bay without a pack: the driver publishes little more than the presence.
inline constexpr const char* kAbsentBattery =
    "POWER_SUPPLY_NAME=BAT1\nPOWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_PRESENT=0\n";

class SysfsFixture {
 public:
  SysfsFixture() : env_("PACKWATCH_SYSFS", folder_.path().c_str()) {}

  const std::filesystem::path& root() const { return folder_.path(); }
  std::filesystem::path Supply(const std::string& name) const {
    return root() / "class/power_supply" / name;
  }

  void AddBattery(const std::string& name, const std::string& uevent) {
    Write(Supply(name) / "type", "Battery\n");
    Write(Supply(name) / "uevent", uevent);
  }
  void AddAdapter(const std::string& name, const std::string& type, bool online) {
    Write(Supply(name) / "type", type + "\n");
    Write(Supply(name) / "online", online ? "1\n" : "0\n");
  }
  void SetDmi(const std::string& file, const std::string& text) {
    Write(root() / "class/dmi/id" / file, text + "\n");
  }
  std::filesystem::path EcFile() const { return root() / "kernel/debug/ec/ec0/io"; }
  // The EC RAM file with bytes 0, 1, 2, ... ; `mode` 0600 with write support, 0400 without.
  void AddEcFile(mode_t mode) {
    std::string bytes(256, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i);
    Write(EcFile(), bytes);
    chmod(EcFile().c_str(), mode);
  }

  // A notebook with two ACPI batteries (energy and charge) and a mains adapter online.
  void TwoBatteryNotebook() {
    AddAdapter("AC", "Mains", true);
    AddBattery("BAT0", kAcpiEnergyBattery);
    AddBattery("BAT1", kAcpiChargeBattery);
    SetDmi("sys_vendor", "Orchard Computers");
    SetDmi("product_name", "Ridge 14 Gen 3");
    SetDmi("ec_firmware_release", "1.34");
    SetDmi("bios_version", "N32ET86W (1.62 )");
  }

  static void Write(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  }

 private:
  TempFolder folder_;
  ScopedEnv env_;
};

}  // namespace testing_support
