/*
 * Holds the fixed tables of the machine profiles and the switchable faults, and answers lookups
 * into them by position or by name. A profile is found by name and handed back as its index, while
 * a fault is handed back as its enum value. kDefaultProfile in the header picks a profile by its
 * position in kProfiles, so reordering the table changes which machine a fresh segment starts as.
 * Several profiles share one version string and differ only in how the second battery is reached,
 * the mailbox kind, the ACPI device or the slot count.
 */
#include "vnb/machine/profiles.h"

#include <array>
#include <cstring>

namespace vnb {
namespace {

// Every profile but i2c-pci reports this build; i2c-pci takes kOldBuild.
constexpr std::uint32_t kModernBuild = 22631;
constexpr std::uint32_t kOldBuild = 8148;  // the last build with the old descriptor layout

// Version strings: characters 3 and 4 give the project class (SL, KL or AP).
const std::array<Profile, 9> kProfiles = {{
    {.name = "i2c",
     .description = "EC answers over I2C on \\_SB.I2C1 (adapter power)",
     .i2cPath = "\\_SB.I2C1",
     .hubBuild = kModernBuild,
     .mailbox = MailboxKind::kNone,
     .secondLayout = false,
     .version = "NVAP2108",
     .acpiDevice = AcpiDevice::kWmi,
     .driverReturnsWmiBuffer = false,
     .batterySlots = 2,
     .acSource = AcSource::kAdapter,
     .chipId = 0x8528,
     .chipRevision = 0x02},
    {.name = "i2c-pci",
     .description = "EC answers over I2C on \\_SB.PCI0.I2C1, old hub descriptors (USB-C power)",
     .i2cPath = "\\_SB.PCI0.I2C1",
     .hubBuild = kOldBuild,
     .mailbox = MailboxKind::kNone,
     .secondLayout = false,
     .version = "NVAP2109",
     .acpiDevice = AcpiDevice::kWmi,
     .driverReturnsWmiBuffer = false,
     .batterySlots = 2,
     .acSource = AcSource::kUsbC,
     .chipId = 0x8528,
     .chipRevision = 0x02},
    {.name = "mailbox",
     .description = "firmware SMI mailbox (\"$ECMA$\")",
     .i2cPath = nullptr,
     .hubBuild = kModernBuild,
     .mailbox = MailboxKind::kPresent,
     .secondLayout = false,
     .version = "NVKL3102",
     .acpiDevice = AcpiDevice::kWmi,
     .driverReturnsWmiBuffer = false,
     .batterySlots = 2,
     .acSource = AcSource::kAdapter,
     .chipId = 0x8527,
     .chipRevision = 0x01},
    {.name = "window-wmi",
     .description = "third EC RAM window, second battery through the WMI method (default)",
     .i2cPath = nullptr,
     .hubBuild = kModernBuild,
     .mailbox = MailboxKind::kNone,
     .secondLayout = false,
     .version = "NVAP3105",
     .acpiDevice = AcpiDevice::kWmi,
     .driverReturnsWmiBuffer = true,
     .batterySlots = 2,
     .acSource = AcSource::kAdapter,
     .chipId = 0x8528,
     .chipRevision = 0x03},
    {.name = "window-com",
     .description = "third EC RAM window, second battery through the hot-key device's COM object",
     .i2cPath = nullptr,
     .hubBuild = kModernBuild,
     .mailbox = MailboxKind::kUnsigned,
     .secondLayout = false,
     .version = "NVAP3105",
     .acpiDevice = AcpiDevice::kCom,
     .driverReturnsWmiBuffer = false,
     .batterySlots = 2,
     .acSource = AcSource::kAdapter,
     .chipId = 0x8528,
     .chipRevision = 0x03},
    {.name = "window-noacpi",
     .description = "third EC RAM window, no ACPI device",
     .i2cPath = nullptr,
     .hubBuild = kModernBuild,
     .mailbox = MailboxKind::kNone,
     .secondLayout = false,
     .version = "NVAP3105",
     .acpiDevice = AcpiDevice::kNone,
     .driverReturnsWmiBuffer = false,
     .batterySlots = 2,
     .acSource = AcSource::kAdapter,
     .chipId = 0x8528,
     .chipRevision = 0x03},
    {.name = "alt-sl",
     .description = "second address layout, project class SL (below 0x2000)",
     .i2cPath = nullptr,
     .hubBuild = kModernBuild,
     .mailbox = MailboxKind::kNone,
     .secondLayout = true,
     .version = "NVSL2207",
     .acpiDevice = AcpiDevice::kWmi,
     .driverReturnsWmiBuffer = false,
     .batterySlots = 2,
     .acSource = AcSource::kAdapter,
     .chipId = 0x5570,
     .chipRevision = 0x11},
    {.name = "alt-kl",
     .description = "second address layout, project class KL (0x2000 and above)",
     .i2cPath = nullptr,
     .hubBuild = kModernBuild,
     .mailbox = MailboxKind::kNone,
     .secondLayout = true,
     .version = "NVKL4212",
     .acpiDevice = AcpiDevice::kWmi,
     .driverReturnsWmiBuffer = false,
     .batterySlots = 2,
     .acSource = AcSource::kAdapter,
     .chipId = 0x5571,
     .chipRevision = 0x12},
    {.name = "one-battery",
     .description = "third EC RAM window with WMI, a single battery slot",
     .i2cPath = nullptr,
     .hubBuild = kModernBuild,
     .mailbox = MailboxKind::kNone,
     .secondLayout = false,
     .version = "NVAP3105",
     .acpiDevice = AcpiDevice::kWmi,
     .driverReturnsWmiBuffer = true,
     .batterySlots = 1,
     .acSource = AcSource::kAdapter,
     .chipId = 0x8528,
     .chipRevision = 0x03},
}};

// Sized by Fault::kCount, so an entry beyond the last enum value fails to compile; the entries
// follow enum order, so FaultAt(i).fault equals Fault(i).
const std::array<FaultInfo, static_cast<std::size_t>(Fault::kCount)> kFaults = {{
    {.fault = Fault::kI2cFail,
     .name = "i2c-fail",
     .description = "every I2C exchange with the EC fails"},
    {.fault = Fault::kSmbusBusyStuck,
     .name = "smbus-stuck",
     .description = "the EC's SMBus transaction never completes (busy byte stays 1)"},
    {.fault = Fault::kRomNoSignature,
     .name = "rom-nosig",
     .description = "the EC ROM lacks its \"NV\" version signature"},
    {.fault = Fault::kBadVersion,
     .name = "bad-version",
     .description = "the EC version string holds a control character"},
    {.fault = Fault::kDriverLoadFail,
     .name = "driver-fail",
     .description = "LoadECDriver fails (returns 0)"},
    {.fault = Fault::kComInitFail,
     .name = "com-init-fail",
     .description = "COM initialisation fails on every thread"},
}};

}  // namespace

// std::array::at throws std::out_of_range for an index at or past ProfileCount() instead of
// reading past the table.
std::size_t ProfileCount() { return kProfiles.size(); }
const Profile& ProfileAt(std::size_t index) { return kProfiles.at(index); }

// Linear, case-sensitive search in which the first exact match wins; the index returned is the one
// ProfileAt and kDefaultProfile use, for example "alt-kl" gives 7 and "window-wmi" gives 3.
std::optional<std::size_t> FindProfile(std::string_view name) {
  for (std::size_t i = 0; i < kProfiles.size(); ++i) {
    // The name converts to a string_view, so length and bytes must both match, and a prefix such
    // as "window" matches no profile.
    if (name == kProfiles[i].name) return i;
  }
  return std::nullopt;
}

std::size_t FaultCount() { return kFaults.size(); }
// Like ProfileAt, this throws std::out_of_range for an index at or past FaultCount().
const FaultInfo& FaultAt(std::size_t index) { return kFaults.at(index); }

// Returns the enum value rather than an index; FaultBit turns it into a mask bit, so "rom-nosig"
// gives kRomNoSignature and FaultBit of that is 1u << 2 = 4.
std::optional<Fault> FindFault(std::string_view name) {
  for (const FaultInfo& info : kFaults) {
    if (name == info.name) return info.fault;
  }
  return std::nullopt;
}

}  // namespace vnb
