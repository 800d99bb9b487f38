// The kernel's batteries, EC file and DMI read from fixture trees modelled on real drivers'
// attribute sets, and the choice of machine.
#include "host/host_ec.h"
#include "host/kernel_files.h"
#include "host/power_supply.h"
#include "interp/battery_report.h"
#include "session/machine.h"
#include "session/program_session.h"
#include "tests/support/sysfs_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>

namespace {

using interp::BatteryField;
using interp::ReadingState;
using testing_support::SysfsFixture;

// Builds a fresh PowerSupplies over the fixture tree for each call, and BeginRefresh must run
// before ReadBattery because it lists the entries that bays index. The bay is 0-based, but the
// record is constructed 1-based: bay 0 gives BatteryInfo(1), as the tests below also do.
interp::BatteryInfo ReadBay(SysfsFixture& fixture, int bay) {
  host::PowerSupplies supplies(fixture.root().string());
  supplies.BeginRefresh();
  interp::BatteryInfo info(bay + 1);
  supplies.ReadBattery(bay, info);
  return info;
}

// --- Conversions ------------------------------------------------------------------------------

struct Expected {
  // The brace lists in the Drivers instantiation fill these members by position, in this order.
  // Reordering or inserting a member silently shifts every later figure in each case.
  std::uint16_t voltage, remaining, full, design, designVoltage, cycleCount;
  std::int16_t current;
  std::optional<std::int16_t> averageCurrent;
  std::optional<float> temperature;
  std::optional<std::uint16_t> runTime, chargingCurrent, chargingVoltage;
  std::uint8_t rsoc;
  bool charging;
  std::uint16_t serial;
};

struct ConversionCase {
  const char* name;
  const char* uevent;
  Expected expected;
};
// gtest calls this overload to print a parameter, so a failing case is reported by its name
// instead of a byte dump of the struct.
void PrintTo(const ConversionCase& c, std::ostream* out) { *out << c.name; }

class Conversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(Conversion, EveryAttributeInTheRecordsUnitsAndWhatIsMissingIsNotProvided) {
  const ConversionCase& c = GetParam();
  SysfsFixture fixture;
  fixture.AddBattery("BAT0", c.uevent);
  const interp::BatteryInfo info = ReadBay(fixture, 0);
  const Expected& e = c.expected;
  // ASSERT stops the case here, since the field checks below mean nothing for a pack that did not
  // read.
  ASSERT_EQ(info.states.pack, ReadingState::kOk);
  EXPECT_TRUE(info.present);
  EXPECT_TRUE(info.hostMachine);
  // gtest builds the streamed message only when the expectation fails, that is, when errors is not
  // empty, so front() is never called on an empty vector.
  EXPECT_TRUE(info.states.errors.empty()) << info.states.errors.front();
  EXPECT_EQ(info.voltage, e.voltage);
  EXPECT_EQ(info.current, e.current);
  EXPECT_EQ(info.remainingCapacity, e.remaining);
  EXPECT_EQ(info.fullChargeCapacity, e.full);
  EXPECT_EQ(info.designCapacity, e.design);
  EXPECT_EQ(info.designVoltage, e.designVoltage);
  EXPECT_EQ(info.cycleCount, e.cycleCount);
  EXPECT_EQ(info.relativeStateOfCharge, e.rsoc);
  EXPECT_EQ(info.charging, e.charging);
  EXPECT_EQ(info.serialNumber, e.serial);
  // Life capacity is derived from the full and design figures, so it is checked against the same
  // function rather than against a fixed number.
  EXPECT_EQ(info.lifeCapacity, interp::ComputeLifeCapacity(e.full, e.design));

  // Generic lambda shared by fields of different types. A present expectation needs the field's
  // state Ok and an equal value. An absent one needs NotProvided and a zero value (0.0 for
  // temperature).
  auto optional = [&](BatteryField field, auto expected, auto actual) {
    if (expected) {
      EXPECT_TRUE(info.states.IsOk(field)) << static_cast<int>(field);
      EXPECT_EQ(actual, *expected) << static_cast<int>(field);
    } else {
      EXPECT_EQ(info.states.Of(field), ReadingState::kNotProvided) << static_cast<int>(field);
      EXPECT_EQ(actual, 0) << "never a made-up value";
    }
  };
  optional(BatteryField::kAverageCurrent, e.averageCurrent, info.averageCurrent);
  optional(BatteryField::kTemperature, e.temperature, info.temperature);
  optional(BatteryField::kRunTimeToEmpty, e.runTime, info.runTimeToEmpty);
  optional(BatteryField::kChargingCurrent, e.chargingCurrent, info.chargingCurrent);
  optional(BatteryField::kChargingVoltage, e.chargingVoltage, info.chargingVoltage);
  // What no kernel battery gives.
  for (const BatteryField field :
       {BatteryField::kBatteryStatus, BatteryField::kBatteryMode, BatteryField::kPackConfig,
        BatteryField::kAbsoluteStateOfCharge, BatteryField::kCellVoltage1,
        BatteryField::kThrottleCurrentLimit, BatteryField::kVeryLowVoltage}) {
    // Each listed field must stay NotProvided even when the uevent is full. No kernel attribute
    // may be mapped onto them.
    EXPECT_EQ(info.states.Of(field), ReadingState::kNotProvided) << static_cast<int>(field);
  }
}

// The acpi_charge case shows a zero cycle count still reads as Ok and 0. Only the five optional
// members use nullopt to mean not provided.
INSTANTIATE_TEST_SUITE_P(
    Drivers, Conversion,
    ::testing::Values(
        // 30.21 Wh / 11.4 V = 2650 mAh; 7.53 W / 11.952 V = 630 mA, discharging.
        ConversionCase{"acpi_energy_power_now",
                       testing_support::kAcpiEnergyBattery,
                       {11952, 2650, 4250, 5000, 11400, 412, -630, std::nullopt, std::nullopt,
                        std::nullopt, std::nullopt, std::nullopt, 62, false, 1234}},
        // The driver's positive current while charging stays positive.
        ConversionCase{"acpi_charge",
                       testing_support::kAcpiChargeBattery,
                       {8321, 2956, 5913, 6186, 7600, 0, 1520, std::nullopt, std::nullopt,
                        std::nullopt, std::nullopt, std::nullopt, 50, true, 4021}},
        // Signed currents, 0.1 degrees, seconds, the _max charging figures, a hex serial.
        ConversionCase{
            "sbs",
            testing_support::kSbsBattery,
            {12304, 3300, 4070, 4400, 10800, 87, -845, std::int16_t{-910}, 29.7f,
             std::uint16_t{266}, std::uint16_t{2000}, std::uint16_t{12600}, 81, false, 0x1A2B}}));

// The kernel's serial number is shown as the kernel gives it (a decimal serial must not turn
// into hex digits); the word holds it only when it is a number that fits.
TEST(HostBattery, SerialNumberIsShownAsTheKernelGivesIt) {
  struct Case {
    const char* attribute;
    const wchar_t* shown;  // null: unreadable
    std::uint16_t word;
  };
  // Worked cases. " 1234" loses its space and stays decimal 1234, not 0x1234. "1a2b" has hex
  // letters and fits, giving 0x1A2B. "SN-00A7X" is not a number, and "123456789" needs more than
  // 16 bits, so both keep their text with word 0. The 41-character value is unreadable outright,
  // with word 0.
  for (const Case& c : {Case{" 1234", L"1234", 1234}, Case{"1a2b", L"1a2b", 0x1A2B},
                        Case{"SN-00A7X", L"SN-00A7X", 0}, Case{"123456789", L"123456789", 0},
                        Case{"0123456789012345678901234567890123456789X", nullptr, 0}}) {
    SysfsFixture fixture;
    fixture.AddBattery(
        "BAT0",
        std::string("POWER_SUPPLY_STATUS=Full\nPOWER_SUPPLY_SERIAL_NUMBER=") + c.attribute + "\n");
    interp::BatteryInfo info = ReadBay(fixture, 0);
    EXPECT_EQ(info.serialNumber, c.word) << c.attribute;
    // An unreadable serial has no text to compare, so the report checks are skipped for it.
    if (c.shown == nullptr) {
      EXPECT_EQ(info.states.Of(BatteryField::kSerialNumber), ReadingState::kUnreadable);
      continue;
    }
    EXPECT_TRUE(info.states.IsOk(BatteryField::kSerialNumber)) << c.attribute;
    EXPECT_EQ(interp::SerialNumberText(info), c.shown);
    // The report must carry the serial as a whole line of its own, label included.
    EXPECT_NE(interp::BuildBatteryReport(info).find(std::wstring(L"\nSerial number : ") + c.shown +
                                                    L"\n"),
              std::wstring::npos)
        << c.attribute;
  }
}

TEST(HostBattery, DischargingCurrentIsNegativeWhateverSignTheDriverUses) {
  // The kernel's current is in microamps, so 845000 becomes 845 mA. The Discharging status forces
  // the sign negative whichever sign the file had.
  for (const char* current : {"845000", "-845000"}) {
    SysfsFixture fixture;
    fixture.AddBattery("BAT0", std::string("POWER_SUPPLY_STATUS=Discharging\n") +
                                   "POWER_SUPPLY_CURRENT_NOW=" + current + "\n");
    EXPECT_EQ(ReadBay(fixture, 0).current, -845) << current;
  }
}

// With only voltage and status, capacity and current stay NotProvided rather than being computed.
// The manufacturer name reads "NA" as its text while its state says NotProvided.
TEST(HostBattery, WithNeitherCurrentNorPowerTheCurrentIsNotProvided) {
  SysfsFixture fixture;
  fixture.AddBattery("BAT0", "POWER_SUPPLY_STATUS=Full\nPOWER_SUPPLY_VOLTAGE_NOW=12000000\n");
  const interp::BatteryInfo info = ReadBay(fixture, 0);
  EXPECT_EQ(info.states.Of(BatteryField::kCurrent), ReadingState::kNotProvided);
  EXPECT_EQ(info.states.Of(BatteryField::kRemainingCapacity), ReadingState::kNotProvided);
  EXPECT_EQ(info.states.Of(BatteryField::kManufacturerName), ReadingState::kNotProvided);
  EXPECT_EQ(info.manufacturerName, L"NA");
  EXPECT_TRUE(info.states.IsOk(BatteryField::kVoltage));
}

// --- Bays, presence and AC --------------------------------------------------------------------

TEST(HostBatteries, TwoBatteriesInNameOrderAbsentPackAndAcFromMains) {
  // Entries are added out of name order on purpose. Bays follow the sorted names, and only the
  // first two batteries get a bay.
  SysfsFixture fixture;
  fixture.AddAdapter("ADP1", "Mains", true);
  fixture.AddBattery("BAT1", testing_support::kAbsentBattery);
  fixture.AddBattery("BAT0", testing_support::kAcpiEnergyBattery);
  fixture.AddBattery("BAT2", testing_support::kSbsBattery);  // a third is not shown
  host::PowerSupplies supplies(fixture.root().string());
  supplies.BeginRefresh();
  EXPECT_EQ(supplies.BatteryName(0), "BAT0");
  EXPECT_EQ(supplies.BatteryName(1), "BAT1");
  EXPECT_TRUE(supplies.acPresent());
  EXPECT_FALSE(supplies.usbOnly());
  interp::BatteryInfo first(1), second(2);
  supplies.ReadBattery(0, first);
  supplies.ReadBattery(1, second);
  EXPECT_TRUE(first.present);
  EXPECT_TRUE(first.acPresent);
  // A battery entry whose pack is absent is not an error: the pack state is Absent and the error
  // list stays empty.
  EXPECT_FALSE(second.present);
  EXPECT_EQ(second.states.pack, ReadingState::kAbsent);
  EXPECT_TRUE(second.states.errors.empty());
}

TEST(HostBatteries, AcFollowsOnlineOfMainsAndUsbEntries) {
  SysfsFixture fixture;
  fixture.AddBattery("BAT0", testing_support::kAcpiEnergyBattery);
  fixture.AddAdapter("AC", "Mains", false);
  fixture.AddAdapter("ucsi-source-psy-1", "USB", false);
  host::PowerSupplies supplies(fixture.root().string());
  supplies.BeginRefresh();
  // Both supplies report online 0, so there is no AC even though a Mains entry exists.
  EXPECT_FALSE(supplies.acPresent());
  SysfsFixture::Write(fixture.Supply("ucsi-source-psy-1") / "online", "1\n");
  // The changed online file is only expected to count after a second BeginRefresh. With only the
  // USB entry online, usbOnly becomes true.
  supplies.BeginRefresh();
  EXPECT_TRUE(supplies.acPresent());
  EXPECT_TRUE(supplies.usbOnly());
}

// --- Malformed files ----------------------------------------------------------------------------

struct MalformedCase {
  const char* name;
  const char* line;  // replaces the voltage line
  const char* message;
};
void PrintTo(const MalformedCase& c, std::ostream* out) { *out << c.name; }

class Malformed : public ::testing::TestWithParam<MalformedCase> {};

// A single bad attribute marks only voltage Unreadable with value 0 and one error naming "BAT0:
// voltage_now". The capacity of 40 on the following line is still read.
TEST_P(Malformed, ValueIsUnreadableWithAMessageAndTheRestIsRead) {
  SysfsFixture fixture;
  fixture.AddBattery("BAT0", std::string(GetParam().line) +
                                 "POWER_SUPPLY_STATUS=Discharging\nPOWER_SUPPLY_CAPACITY=40\n");
  const interp::BatteryInfo info = ReadBay(fixture, 0);
  EXPECT_EQ(info.states.Of(BatteryField::kVoltage), ReadingState::kUnreadable);
  EXPECT_EQ(info.voltage, 0);
  ASSERT_EQ(info.states.errors.size(), 1u);
  EXPECT_NE(info.states.errors[0].find("BAT0: voltage_now"), std::string::npos)
      << info.states.errors[0];
  EXPECT_NE(info.states.errors[0].find(GetParam().message), std::string::npos)
      << info.states.errors[0];
  EXPECT_EQ(info.relativeStateOfCharge, 40);
}

// The last case, 70000000 µV, is 70000 mV, which does not fit the 16-bit voltage member (at most
// 65535). The 23-digit value exceeds even 2^64, about 1.8e19, so parsing fails earlier with "is
// too large".
INSTANTIATE_TEST_SUITE_P(
    Files, Malformed,
    ::testing::Values(
        MalformedCase{"text", "POWER_SUPPLY_VOLTAGE_NOW=12.3V\n", "is not a number"},
        MalformedCase{"empty", "POWER_SUPPLY_VOLTAGE_NOW=\n", "is not a number"},
        MalformedCase{"beyond_64_bits", "POWER_SUPPLY_VOLTAGE_NOW=99999999999999999999999\n",
                      "is too large"},
        MalformedCase{"beyond_the_record", "POWER_SUPPLY_VOLTAGE_NOW=70000000\n", "out of range"}));

TEST(HostBatteries, EmptyOrHugeUeventAndAVanishingEntryNeverCrash) {
  SysfsFixture fixture;
  fixture.AddBattery("BAT0", "");
  // One byte more than kMaxAttributeBytes makes the whole uevent unreadable, not just truncated.
  fixture.AddBattery("BAT1", std::string(host::kMaxAttributeBytes + 1, 'x'));
  host::PowerSupplies supplies(fixture.root().string());
  supplies.BeginRefresh();
  interp::BatteryInfo first(1), second(2);
  supplies.ReadBattery(0, first);
  supplies.ReadBattery(1, second);
  // An empty uevent: a pack the kernel says nothing about; every value not provided.
  EXPECT_EQ(first.states.Of(BatteryField::kVoltage), ReadingState::kNotProvided);
  // An empty uevent still counts as a present pack with nothing provided. The oversized one fails
  // the pack as a whole.
  EXPECT_EQ(second.states.pack, ReadingState::kUnreadable);
  ASSERT_EQ(second.states.errors.size(), 1u);
  EXPECT_NE(second.states.errors[0].find("BAT1/uevent: larger than"), std::string::npos);

  // The uevent goes between the listing and the read, then the whole entry goes.
  fixture.AddBattery("BAT1", testing_support::kSbsBattery);
  // Listing happens here with BAT1's uevent in place, so the removal on the next line falls
  // between listing and reading.
  supplies.BeginRefresh();
  std::filesystem::remove(fixture.Supply("BAT1") / "uevent");
  supplies.ReadBattery(1, second);
  EXPECT_EQ(second.states.pack, ReadingState::kUnreadable);
  // errors[0] is expected to hold "went away" rather than the earlier "larger than" message, so
  // ReadBattery must start the record's errors afresh.
  EXPECT_NE(second.states.errors[0].find("went away"), std::string::npos);
  std::filesystem::remove_all(fixture.Supply("BAT1"));
  supplies.BeginRefresh();
  supplies.ReadBattery(1, second);
  // After the directory is removed and the tree re-listed, only BAT0 remains, so bay 1 is simply
  // Absent with no error.
  EXPECT_EQ(second.states.pack, ReadingState::kAbsent);
}

// Runs `check` in a child process with the rights of an ordinary user; skipped when this test
// does not run as root (it then has no way to take them).
void AsOrdinaryUser(const std::function<bool()>& check) {
  // GTEST_SKIP returns from this helper only, and the calling test is marked skipped without its
  // check ever running.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to drop to an ordinary user";
  // The privilege drop happens in a forked child, so the test process itself keeps root for later
  // tests.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group is changed before the user, because after setuid to a non-root id the process may
    // no longer call setgid. A failed drop counts as a failed check.
    const bool ok = setgid(65534) == 0 && setuid(65534) == 0 && check();
    // _exit leaves the child without running gtest's exit handlers or flushing buffers it shares
    // with the parent. The exit code is the only result the parent sees.
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(HostBatteries, UeventClosedToUsIsUnreadableWithItsReason) {
  SysfsFixture fixture;
  fixture.AddBattery("BAT0", testing_support::kSbsBattery);
  // The fixture tree is opened to every user so the unprivileged child can reach the entry. Only
  // the uevent itself is then closed, so the failure is the read's own "Permission denied".
  std::filesystem::permissions(fixture.root(), std::filesystem::perms::all);
  std::filesystem::permissions(fixture.Supply("BAT0") / "uevent", std::filesystem::perms::none);
  AsOrdinaryUser([&] {
    interp::BatteryInfo info(1);
    host::PowerSupplies supplies(fixture.root().string());
    supplies.BeginRefresh();
    supplies.ReadBattery(0, info);
    return info.states.pack == ReadingState::kUnreadable &&
           info.states.errors.at(0).find("Permission denied") != std::string::npos;
  });
}

// --- The EC file and DMI ------------------------------------------------------------------------

TEST(HostEc, ReadsAndWritesBytesAndRefusesAddressesBeyondTheFile) {
  // The fixture's EC file holds each byte's own address as its value, as the reads of 0x42 and
  // 0xFE show. Its last address is 0xFF, so 0x100 is the first one beyond it.
  SysfsFixture fixture;
  fixture.AddEcFile(0600);
  host::HostEc ec(fixture.root().string());
  const host::EcAccess read = ec.Read(0x42);
  ASSERT_TRUE(read.ok) << read.error;
  EXPECT_EQ(read.value, 0x42);
  ASSERT_TRUE(ec.Write(0xFF, 0x5A).ok);
  EXPECT_EQ(ec.Read(0xFF).value, 0x5A);
  EXPECT_EQ(ec.Read(0xFE).value, 0xFE) << "only the byte written changed";
  for (const host::EcAccess& beyond : {ec.Read(0x100), ec.Write(0x100, 1)}) {
    EXPECT_FALSE(beyond.ok);
    EXPECT_NE(beyond.error.find("0x100 is beyond"), std::string::npos) << beyond.error;
  }
}

TEST(HostEc, MissingModuleAndReadOnlyFileSayWhatToDo) {
  SysfsFixture fixture;
  // The HostEc is built before any EC file exists. The file added later is found by later calls,
  // so its presence is checked per access rather than at construction.
  host::HostEc ec(fixture.root().string());
  for (const host::EcAccess& missing : {ec.Read(0), ec.Write(0, 1)}) {
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.error.find("modprobe ec_sys write_support=1"), std::string::npos)
        << missing.error;
  }
  // A file that is only readable lets reads through, but writes fail with the hint to load the
  // module with write support.
  fixture.AddEcFile(0400);
  EXPECT_TRUE(ec.Read(7).ok);
  const host::EcAccess write = ec.Write(7, 1);
  EXPECT_FALSE(write.ok);
  EXPECT_NE(write.error.find("writes are disabled"), std::string::npos) << write.error;
  EXPECT_NE(write.error.find("write_support=1"), std::string::npos) << write.error;
  EXPECT_EQ(ec.Read(7).value, 7) << "nothing was written";
}

TEST(HostEc, WithoutRootItSaysRootIsNeeded) {
  SysfsFixture fixture;
  fixture.AddEcFile(0600);
  std::filesystem::permissions(fixture.root(), std::filesystem::perms::all);
  AsOrdinaryUser([&] {
    host::HostEc ec(fixture.root().string());
    // Even a file the child may open in principle is refused, and the message must say root is
    // needed.
    const host::EcAccess read = ec.Read(0);
    return !read.ok && read.error.find("needs root") != std::string::npos;
  });
}

TEST(HostIdentity, EcRevisionFromItsOwnFileElseTheBiosVersion) {
  SysfsFixture fixture;
  fixture.SetDmi("sys_vendor", "Orchard Computers");
  fixture.SetDmi("product_name", "Ridge 14");
  fixture.SetDmi("bios_version", "R1ET55W (1.25 )");
  // Without ec_firmware_release the EC revision falls back to bios_version, spaces included. The
  // product joins vendor and product name with a single space.
  host::HostIdentity identity = host::ReadHostIdentity(fixture.root().string());
  EXPECT_EQ(identity.ecRevision, "R1ET55W (1.25 )");
  EXPECT_EQ(identity.product, "Orchard Computers Ridge 14");
  // The identity is read afresh, so a DMI file added later wins over the BIOS version.
  fixture.SetDmi("ec_firmware_release", "1.12");
  EXPECT_EQ(host::ReadHostIdentity(fixture.root().string()).ecRevision, "1.12");
}

// --- Choosing the machine -----------------------------------------------------------------------

TEST(MachineChoice, OptionTexts) {
  testing_support::ScopedEnv vnb("PACKWATCH_VNB", nullptr);
  std::string error;
  // The texts are case-sensitive and exact: "host", "virtual", or "virtual:" followed by a name.
  // Plain "virtual" gets the name "default".
  EXPECT_EQ(session::ParseMachine("host", &error)->kind, session::MachineKind::kHost);
  const std::optional<session::Machine> plain = session::ParseMachine("virtual", &error);
  EXPECT_EQ(plain->kind, session::MachineKind::kVirtual);
  EXPECT_EQ(plain->name, "default");
  EXPECT_EQ(session::ParseMachine("virtual:lab-3", &error)->name, "lab-3");
  for (const char* bad : {"", "hostile", "virtual:", "virtual:a/b", "Host"}) {
    // The error is cleared before each case so a message left by the previous case cannot satisfy
    // the check below.
    error.clear();
    EXPECT_FALSE(session::ParseMachine(bad, &error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

TEST(MachineChoice, DefaultIsTheHostWhenTheKernelListsABatteryOrHasTheEcFile) {
  testing_support::ScopedEnv vnb("PACKWATCH_VNB", nullptr);
  SysfsFixture fixture;
  fixture.AddAdapter("AC", "Mains", true);
  // A power adapter alone does not make the host the default.
  EXPECT_EQ(session::DefaultMachine().kind, session::MachineKind::kVirtual) << "an adapter only";
  fixture.AddEcFile(0400);
  EXPECT_EQ(session::DefaultMachine().kind, session::MachineKind::kHost);
  std::filesystem::remove(fixture.EcFile());
  // The EC file is removed first, so it is the battery entry alone, even with its pack absent,
  // that selects the host here.
  fixture.AddBattery("BAT0", testing_support::kAbsentBattery);
  EXPECT_EQ(session::DefaultMachine().kind, session::MachineKind::kHost);
  // A name in PACKWATCH_VNB overrides the host choice and becomes the virtual machine's name.
  testing_support::ScopedEnv named("PACKWATCH_VNB", "lab-3");
  const session::Machine machine = session::DefaultMachine();
  EXPECT_EQ(machine.kind, session::MachineKind::kVirtual);
  EXPECT_EQ(machine.name, "lab-3");
}

TEST(MachineChoice, EachVirtualMachineHasItsOwnEcLock) {
  testing_support::ScopedEnv none("PACKWATCH_VNB", nullptr);
  EXPECT_EQ(session::VirtualEcLockName(), session::kSystemEcLockName);
  testing_support::ScopedEnv named("PACKWATCH_VNB", "lab-3");
  EXPECT_EQ(session::VirtualEcLockName(), "PackwatchEcLock-lab-3");
}

// --- The backend table
// ----------------------------------------------------------------------------

TEST(BackendTable, StableNamesEachRowItsOwnKindTheMakersPathsFirst) {
  // The rows are checked in order. Names and their order are fixed, every row needs a non-empty
  // needs list, a probe and a make, and each kind appears once.
  const auto rows = session::ProgramSession::Backends();
  std::vector<std::string> names;
  std::set<std::int32_t> kinds;
  for (const auto& row : rows) {
    names.emplace_back(row.name);
    kinds.insert(row.kind);
    EXPECT_FALSE(row.needs.empty()) << row.name;
    EXPECT_NE(row.probe, nullptr);
    EXPECT_NE(row.make, nullptr);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"i2c", "i2c-pci", "mailbox", "window", "host"}));
  // Comparing the size of the set of kinds with the row count is what proves that no two rows
  // share a kind.
  EXPECT_EQ(kinds.size(), rows.size());
  EXPECT_EQ(rows.back().machine, session::MachineKind::kHost);
  // Only the last row, host, runs on the host machine. Every earlier row must be virtual.
  for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
    EXPECT_EQ(rows[i].machine, session::MachineKind::kVirtual) << rows[i].name;
  }
}

}  // namespace
