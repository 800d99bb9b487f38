// Every IBattery value through each backend equals what the virtual notebook's model holds.
#include "battery/battery_address_table.h"
#include "battery/battery_func_3th.h"
#include "battery/battery_gene_func.h"
#include "battery/battery_i2c_func.h"
#include "hw/acpi_library.h"
#include "hw/ec_basic_3th.h"
#include "hw/smi_mailbox.h"
#include "hw/zyl_wrapper_factory.h"
#include "os/object_service.h"
#include "tests/e2e/e2e_fixture.h"
#include "tests/support/profile_case.h"
#include "vnb/com/hotkey_device.h"
#include "vnb/machine/ec_map.h"
#include "vnb/machine/identity.h"
#include "vnb/machine/profiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace e2e {
namespace {

// The model's values copied out of one observing session, so comparisons run after the session has
// closed.
struct ModelView {
  vnb::BatterySlot slots[vnb::kBatterySlots];
  std::uint8_t powerState;  // the EC's power-state byte
  std::uint16_t s3d3[4];    // S3 voltage and current, D3 voltage and current
  bool acPlugged;
  vnb::AcSource acSource;
  std::uint16_t setPointOn[vnb::kBatterySlots];
  std::uint16_t setPointOff[vnb::kBatterySlots];
};

// Opens an observe-only session, copies each slot and reads the EC-RAM words the backends expose,
// all from the same machine state.
ModelView Observe(vnb::Machine& machine) {
  vnb::Session session(machine, vnb::HostRequest::kObserve);
  const vnb::MachineState& s = session.state();
  ModelView view{};
  for (std::size_t i = 0; i < vnb::kBatterySlots; ++i) {
    view.slots[i] = s.slots[i];
    // The set-point words are stored complemented. For example, a word 0xFC17 gives 0xFFFF -
    // 0xFC17 = 0x03E8, which is 1000.
    view.setPointOn[i] = static_cast<std::uint16_t>(0xFFFF - vnb::SetPointWord(s, i, true));
    view.setPointOff[i] = static_cast<std::uint16_t>(0xFFFF - vnb::SetPointWord(s, i, false));
  }
  // The power-state byte is read at the address the current layout maps it to.
  view.powerState = vnb::EcRamRead(s, vnb::LayoutAddress(s, vnb::ec::kPowerState));
  const bool second = vnb::IsSecondLayout(s);
  for (std::uint16_t i = 0; i < 4; ++i) {
    // Four little-endian words at consecutive byte pairs: the second layout starts at 0xFA28, the
    // first at kS3Voltage. For i = 1 the low byte is at base + 2 and the high byte at base + 3.
    const auto lo = static_cast<std::uint16_t>((second ? 0xFA28 : vnb::ec::kS3Voltage) + 2 * i);
    view.s3d3[i] = static_cast<std::uint16_t>(
        vnb::EcRamRead(s, lo) | vnb::EcRamRead(s, static_cast<std::uint16_t>(lo + 1)) << 8);
  }
  view.acPlugged = s.config.acPlugged != 0;
  view.acSource = vnb::ProfileAt(s.config.profile).acSource;
  return view;
}

// Each byte is zero-extended to one wchar_t; the unsigned char cast keeps bytes above 0x7F from
// turning negative. No multibyte decoding is done.
std::wstring Widen(const char* text) {
  std::wstring wide;
  for (const char* p = text; *p != '\0'; ++p)
    wide += static_cast<wchar_t>(static_cast<unsigned char>(*p));
  return wide;
}

// Tenths of a kelvin, offset by 273.1 K. For example, 2981 gives (2981 - 2731) / 10 = 25.0 °C.
float CelsiusOf(std::uint16_t deciKelvin) { return static_cast<float>((deciKelvin - 2731) / 10.0); }

// The values every EC-RAM, mailbox or ACPI backend reads from the pack.
void ExpectPackMatches(battery::IBattery& battery, std::uint8_t index, const ModelView& model) {
  // Failure messages number the batteries from 1, while the index passed to the backend starts at
  // 0.
  SCOPED_TRACE("battery " + std::to_string(index + 1));
  const vnb::BatterySlot& slot = model.slots[index];
  const vnb::PackReadings& r = slot.readings;
  const vnb::PackIdentity& id = slot.identity;
  // A fatal failure here returns only from this helper; the calling test goes on with its next
  // check.
  ASSERT_TRUE(slot.present);
  EXPECT_TRUE(battery.IsBatteryPresent(index));
  // Charging is bit 1 (0x02) of the pack's state byte.
  EXPECT_EQ(battery.IsCharging(index), (r.stateByte & 0x02) != 0);
  EXPECT_EQ(battery.GetBatteryMode(index), r.mode);
  // The backend returns a float, so a small tolerance absorbs the conversion from tenths of a
  // kelvin.
  EXPECT_NEAR(battery.GetTemperature(index), CelsiusOf(r.temperatureDeciKelvin), 0.02);
  EXPECT_EQ(battery.GetVoltage(index), r.voltage);
  EXPECT_EQ(battery.GetCurrent(index), r.current);
  EXPECT_EQ(battery.GetAverageCurrent(index), r.averageCurrent);
  EXPECT_EQ(battery.GetMaxError(index), r.maxError);
  EXPECT_EQ(battery.GetRelativeStateOfCharge(index), r.relativeStateOfCharge);
  EXPECT_EQ(battery.GetAbsoluteStateOfCharge(index), r.absoluteStateOfCharge);
  EXPECT_EQ(battery.GetRemainingCapacity(index), r.remaining);
  EXPECT_EQ(battery.GetFullChargeCapacity(index), r.fullCharge);
  EXPECT_EQ(battery.GetRunTimeToEmpty(index), r.runTimeToEmpty);
  EXPECT_EQ(battery.GetChargingCurrent(index), r.chargingCurrent);
  EXPECT_EQ(battery.GetChargingVoltage(index), r.chargingVoltage);
  EXPECT_EQ(battery.GetBatteryStatus(index), r.status);
  EXPECT_EQ(battery.GetCycleCount(index), r.cycleCount);
  EXPECT_EQ(battery.GetDesignCapacity(index), id.designCapacity);
  EXPECT_EQ(battery.GetDesignVoltage(index), id.designVoltage);
  EXPECT_EQ(battery.GetSerialNumber(index), id.serialNumber);
  EXPECT_EQ(battery.GetSeriesCells(index), id.seriesCells);
  EXPECT_EQ(battery.GetParallelCells(index), id.parallelCells);
  wchar_t buffer[battery::kNameBufferLength] = {};
  EXPECT_EQ(std::wstring(battery.GetManufacturerName(index, buffer)), Widen(id.manufacturerName));
  EXPECT_EQ(std::wstring(battery.GetDeviceName(index, buffer)), Widen(id.deviceName));
  EXPECT_EQ(std::wstring(battery.GetDeviceChemistry(index, buffer)), Widen(id.chemistry));
  // Only the cells the pack declares are compared, and never more than the model's kCells.
  for (std::uint8_t cell = 0; cell < id.seriesCells && cell < vnb::kCells; ++cell) {
    EXPECT_EQ(battery.GetCellVoltage(index, cell), r.cellVoltage[cell]) << "cell " << int(cell);
  }
  EXPECT_EQ(battery.GetBatteryState(index), r.stateByte);
  // The thresholds the identification characters stand for, as the EC firmware reads them.
  EXPECT_FLOAT_EQ(battery.GetThrottleCurrentLimit(index),
                  vnb::ThrottleCurrentFromChar(id.manufacturerName[6]));
  // Characters 6, 7 and 8 of the manufacturer name select the three thresholds; the very-low
  // voltage is divided by 100 before the comparison.
  EXPECT_EQ(battery.GetThrottleTemperature(index),
            vnb::ThrottleTemperatureFromChar(id.manufacturerName[7]));
  EXPECT_NEAR(battery.GetVeryLowVoltage(index),
              vnb::VeryLowVoltageFromChar(id.manufacturerName[8]) / 100.0, 1e-4);
  // These are compared with the complemented set-point words built in Observe.
  EXPECT_EQ(battery.GetThrottleOnCurrent(index), model.setPointOn[index]);
  EXPECT_EQ(battery.GetThrottleOffCurrent(index), model.setPointOff[index]);
}

class BatteryPaths : public E2eTest {};

// --- I2C: TesselDll.dll and BatteryI2CFunc ---------------------------------------------------

struct I2cCase {
  const char* profile;
  const char* path;
};
PACKWATCH_PRINT_CASE_AS_PROFILE(I2cCase)

class I2cPath : public BatteryPaths, public ::testing::WithParamInterface<I2cCase> {};

// The block is fetched once and the model is observed after it. Every getter then answers from
// that block, except the name, which this path gives as a fixed text.
TEST_P(I2cPath, EveryValueOfTheBlockEqualsTheModel) {
  UseProfile(GetParam().profile);
  ASSERT_TRUE(ConnectI2c(GetParam().path));
  battery::BatteryI2CFunc battery;
  battery.addressTable = battery::kAddressTableA;
  ASSERT_TRUE(battery.RefreshBlock(0));
  const ModelView model = Observe(machine());
  const vnb::PackReadings& r = model.slots[0].readings;
  const vnb::PackPhysics& physics = model.slots[0].physics;

  EXPECT_EQ(battery.GetBatteryStatus(0), r.status);
  // This path reports temperature in whole degrees: the model's Celsius value rounded to the
  // nearest integer.
  EXPECT_FLOAT_EQ(battery.GetTemperature(0),
                  static_cast<float>(std::lround(CelsiusOf(r.temperatureDeciKelvin))));
  EXPECT_EQ(battery.GetVoltage(0), r.voltage);
  EXPECT_EQ(battery.GetRemainingCapacity(0), r.remaining);
  EXPECT_EQ(battery.GetFullChargeCapacity(0), r.fullCharge);
  EXPECT_EQ(battery.GetCurrent(0), r.current);
  EXPECT_EQ(battery.GetAverageCurrent(0), r.current);  // the block has one current word
  EXPECT_EQ(battery.GetRunTimeToEmpty(0), r.runTimeToEmpty);
  EXPECT_EQ(battery.GetCycleCount(0), r.cycleCount);
  EXPECT_EQ(battery.GetDesignCapacity(0), model.slots[0].identity.designCapacity);
  EXPECT_EQ(battery.GetChargingCurrent(0), r.chargingCurrent);
  EXPECT_EQ(battery.GetChargingVoltage(0), r.chargingVoltage);
  EXPECT_EQ(battery.GetRelativeStateOfCharge(0), r.relativeStateOfCharge);
  EXPECT_EQ(battery.GetAbsoluteStateOfCharge(0), r.absoluteStateOfCharge);
  ASSERT_TRUE(model.acPlugged);
  // Power state 1 with the adapter plugged in; after unplugging it is expected to be 0.
  EXPECT_EQ(battery.GetPowerState(), 1);
  // The AC source flag is 1 only for a USB-C source.
  EXPECT_EQ(battery.GetAcSourceFlag(), model.acSource == vnb::AcSource::kUsbC ? 1 : 0);
  EXPECT_TRUE(battery.IsAcPresent());
  // Charging is derived from the model's charge phase, constant current or constant voltage, not
  // from the state byte.
  EXPECT_EQ(battery.IsCharging(0), physics.phase == vnb::PackPhase::kConstantCurrent ||
                                       physics.phase == vnb::PackPhase::kConstantVoltage);
  wchar_t buffer[battery::kNameBufferLength] = {};
  EXPECT_STREQ(battery.GetManufacturerName(0, buffer), L"XXXX");

  // Pulling the adapter reaches the program with the next block.
  ASSERT_TRUE(machine().SetAc(false));
  // The getters keep answering from the last block, so a new RefreshBlock is needed before the
  // unplugging shows.
  ASSERT_TRUE(battery.RefreshBlock(0));
  EXPECT_EQ(battery.GetPowerState(), 0);
  EXPECT_FALSE(battery.IsAcPresent());
  EXPECT_EQ(battery.GetCurrent(0), Observe(machine()).slots[0].readings.current);
}

INSTANTIATE_TEST_SUITE_P(BothControllers, I2cPath,
                         ::testing::Values(I2cCase{"i2c", "\\_SB.I2C1"},
                                           I2cCase{"i2c-pci", "\\_SB.PCI0.I2C1"}),
                         [](const auto& param) {
                           // Test names may hold only letters, digits and underscores, so
                           // "i2c-pci" cannot be used as it stands.
                           return std::string(param.param.profile) == "i2c" ? "I2c1" : "Pci0I2c1";
                         });

TEST_F(BatteryPaths, I2cBlockFailsWithoutPackOrWithAFailingBus) {
  UseProfile("i2c");
  ASSERT_TRUE(ConnectI2c("\\_SB.I2C1"));
  battery::BatteryI2CFunc battery;
  ASSERT_TRUE(battery.RefreshBlock(0));
  const std::uint16_t voltage = battery.GetVoltage(0);
  // A failed refresh returns false and keeps the previous block's values.
  ASSERT_TRUE(machine().SetFault(vnb::Fault::kI2cFail, true));
  EXPECT_FALSE(battery.RefreshBlock(0));
  EXPECT_EQ(battery.GetVoltage(0), voltage);  // the last block stays
  ASSERT_TRUE(machine().SetFault(vnb::Fault::kI2cFail, false));
  std::string error;
  // After the bus works again, removing the pack also makes the refresh fail.
  ASSERT_TRUE(machine().SetBattery(0, false, &error)) << error;
  EXPECT_FALSE(battery.RefreshBlock(0));
}

// --- Mailbox: Brantel.dll and BatteryGeneFunc --------------------------------------------------

TEST_F(BatteryPaths, MailboxValuesEqualTheModel) {
  UseProfile("mailbox");
  LoadEcLibraryAndDriver();
  // The mailbox can be located only after the EC library and driver are loaded; null fails the
  // test here.
  hw::SmiMailbox* mailbox = hw::LocateSmiMailbox();
  ASSERT_NE(mailbox, nullptr);
  battery::BatteryGeneFunc battery(mailbox);
  battery.addressTable = battery::kAddressTableA;
  const ModelView model = Observe(machine());
  EXPECT_EQ(battery.IsAcPresent(), model.acPlugged);
  EXPECT_EQ(battery.GetPowerState(), model.powerState);
  ExpectPackMatches(battery, 0, model);
  ExpectPackMatches(battery, 1, model);
}

// --- Third window: Brantel.dll, Sorrel.dll and BatteryFunc3th ---------------------------------

class RecordingSink : public hw::IMessageSink {
 public:
  // Stores each message as "caption: text", so a test can check that none was shown.
  void ShowMessage(std::string_view text, std::string_view caption) override {
    shown.push_back(std::string(caption) + ": " + std::string(text));
  }
  std::vector<std::string> shown;
};

// The real clock, watching the busy-wait of the second layout: a wait ends either when the EC
// clears its busy byte (the normal path) or when it reaches its bound (the time-out).
class WatchedSmbusClock final : public battery::SmbusClock {
 public:
  // A sleep of exactly kSmbusPause marks the start of a new transaction, so any open wait is
  // closed first and counted. The real sleep still follows, so real time passes.
  void Sleep(std::chrono::microseconds duration) override {
    if (duration == battery::kSmbusPause) CloseWait();  // a transaction was just started
    battery::SystemSmbusClock().Sleep(duration);
  }
  // The first call after a wait was closed opens a new one at this time; every later call moves
  // its end. A wait therefore spans from its first Now call to its last.
  std::chrono::steady_clock::time_point Now() override {
    const auto now = battery::SystemSmbusClock().Now();
    if (!waiting_) {
      waiting_ = true;
      waitStart_ = now;
    }
    waitEnd_ = now;
    return now;
  }
  // Busy-waits seen so far, and those of them that ran to their bound.
  int Waits() {
    // Closes the wait still open, so the last wait of a test is counted too.
    CloseWait();
    return waits_;
  }
  int TimedOutWaits() {
    CloseWait();
    return timedOut_;
  }

 private:
  void CloseWait() {
    if (!waiting_) return;
    waiting_ = false;
    ++waits_;
    // A wait counts as timed out when its first-to-last span reached kSmbusBusyLimit.
    if (waitEnd_ - waitStart_ >= battery::kSmbusBusyLimit) ++timedOut_;
  }

  bool waiting_ = false;
  std::chrono::steady_clock::time_point waitStart_;
  std::chrono::steady_clock::time_point waitEnd_;
  int waits_ = 0;
  int timedOut_ = 0;
};

class ThirdWindow : public BatteryPaths {
 protected:
  // The start-up's third-window path: EC library, driver, ACPI library, the EC's map layout,
  // then the version text (read through the layout's table), then the wrapper.
  void StartThirdWindow(const char* profile, std::uint32_t expectedDeviceType) {
    // The steps run in a fixed order. The map choice must be set before GetVersionString reads
    // through the layout's table. It is 1 exactly when the byte at 0x2000 reads 0xFF. The battery
    // object then takes the same map and picks its address table from the map and the project
    // class.
    UseProfile(profile);
    LoadEcLibraryAndDriver();
    ASSERT_TRUE(hw::LoadAcpiLibrary(acpiLibrary_, names_.acpiLibrary, sink_));
    // One ACPI device is expected to be found; with no device (see NoAcpiDeviceGivesNoWrapper) the
    // result is 0.
    EXPECT_EQ(hw::InitializeAcpiDevice(), 1u);
    ASSERT_EQ(hw::AcpiDeviceType(), expectedDeviceType);
    ec_.alternateMap = ec_.ReadByte(0x2000) == 0xFF ? 1 : 0;
    char version[hw::kVersionBufferSize] = {};
    ec_.GetVersionString(version);
    battery_.alternateMap = ec_.alternateMap;
    battery_.addressTable = battery::SelectAddressTable(ec_.alternateMap, ec_.GetProjectClass());
  }

  // Checks the machine-wide values first (AC, power state, and the S3 and D3 words), then every
  // pack value for both batteries.
  void ExpectBothPacksMatch() {
    const ModelView model = Observe(machine());
    EXPECT_EQ(battery_.IsAcPresent(), model.acPlugged);
    EXPECT_EQ(battery_.GetPowerState(), model.powerState);
    EXPECT_EQ(battery_.GetS3Voltage(), model.s3d3[0]);
    EXPECT_EQ(battery_.GetS3Current(), model.s3d3[1]);
    EXPECT_EQ(battery_.GetD3Voltage(), model.s3d3[2]);
    EXPECT_EQ(battery_.GetD3Current(), model.s3d3[3]);
    ExpectPackMatches(battery_, 0, model);
    ExpectPackMatches(battery_, 1, model);  // the second pack goes through the ACPI wrapper
  }

  RecordingSink sink_;
  hw::EcBasic3th ec_;
  WatchedSmbusClock clock_;
  // Built with the watching clock, so every SMBus busy-wait of this battery object passes through
  // clock_.
  battery::BatteryFunc3th battery_{clock_};
};

class ThirdWindowWmi : public ThirdWindow, public ::testing::WithParamInterface<const char*> {};

// The first layout and both classes of the second layout (address tables A, B and C).
TEST_P(ThirdWindowWmi, EveryValueEqualsTheModel) {
  // Every listed profile is expected to report ACPI device type 2.
  StartThirdWindow(GetParam(), 2);
  // Only the carried copies were available: the runtime went beside us, the library copy
  // was written twice (the first copy could not find its runtime).
  EXPECT_EQ(acpiLibrary_.way, hw::AcpiLoadWay::kWrittenCopyAgain);
  EXPECT_TRUE(std::filesystem::exists(hw::CurrentFolderPath("msvcr100.dll")));
  std::unique_ptr<hw::IZylWrapper> wrapper = hw::CreateZylWrapper(hw::AcpiDeviceType());
  ASSERT_NE(wrapper, nullptr);
  ASSERT_NE(wrapper->acpiBuffer, nullptr);
  // battery_ keeps only a raw pointer. It is cleared further down, before the local unique_ptr
  // destroys the wrapper, so the fixture member never points to a destroyed wrapper.
  battery_.acpiWrapper = wrapper.get();
  ExpectBothPacksMatch();
  EXPECT_TRUE(sink_.shown.empty());
  battery_.acpiWrapper = nullptr;
  // The second layout's SMBus transactions end in the EC's own time, the clock being stopped.
  if (battery_.alternateMap) {
    // Only the second layout is required to have busy-waited at all; no layout may have a wait
    // that ran to its bound.
    EXPECT_GT(clock_.Waits(), 0);
  }
  EXPECT_EQ(clock_.TimedOutWaits(), 0);
}

// An EC that keeps its busy byte set: the wait runs to its bound and the result is read anyway.
TEST_F(ThirdWindow, StuckSmbusBusyByteTimesOutAndReadsAnyway) {
  // The "alt-sl" profile must use the second layout, since only that layout busy-waits on the
  // SMBus.
  StartThirdWindow("alt-sl", 2);
  ASSERT_EQ(battery_.alternateMap, 1);
  ASSERT_TRUE(machine().SetFault(vnb::Fault::kSmbusBusyStuck, true));
  EXPECT_EQ(battery_.GetRunTimeToEmpty(0),
            0);  // the result registers of a transaction that never ended
  // The one read makes exactly one busy-wait, and that wait runs to its bound.
  EXPECT_EQ(clock_.Waits(), 1);
  EXPECT_EQ(clock_.TimedOutWaits(), 1);
}

INSTANTIATE_TEST_SUITE_P(Layouts, ThirdWindowWmi,
                         ::testing::Values("window-wmi", "alt-sl", "alt-kl"),
                         [](const auto& param) {
                           // Dashes are removed to make valid test names; for example, "alt-sl"
                           // becomes "altsl".
                           std::string name = param.param;
                           std::erase(name, '-');
                           return name;
                         });

TEST_F(ThirdWindow, WithTheHotKeyDeviceObjectEveryValueEqualsTheModel) {
  // The hot-key device object provider is installed before start-up, which is expected to report
  // device type 1 on this profile.
  os::SetObjectProvider(vnb::HotKeyDeviceProvider());
  StartThirdWindow("window-com", 1);
  std::unique_ptr<hw::IZylWrapper> wrapper = hw::CreateZylWrapper(hw::AcpiDeviceType());
  ASSERT_NE(wrapper, nullptr);
  battery_.acpiWrapper = wrapper.get();
  ExpectBothPacksMatch();
  battery_.acpiWrapper = nullptr;
}

TEST_F(ThirdWindow, FailingObjectServiceRaisesCoInitializeFail) {
  os::SetObjectProvider(vnb::HotKeyDeviceProvider());
  StartThirdWindow("window-com", 1);
  ASSERT_TRUE(machine().SetFault(vnb::Fault::kComInitFail, true));
  // Creating the wrapper must throw ZylWrapperError with exactly that text; returning normally
  // reaches FAIL.
  try {
    hw::CreateZylWrapper(1);
    FAIL() << "no error raised";
  } catch (const hw::ZylWrapperError& error) {
    EXPECT_STREQ(error.what(), "CoInitialize fail");
  }
}

TEST_F(ThirdWindow, NoAcpiDeviceGivesNoWrapper) {
  UseProfile("window-noacpi");
  LoadEcLibraryAndDriver();
  ASSERT_TRUE(hw::LoadAcpiLibrary(acpiLibrary_, names_.acpiLibrary, sink_));
  EXPECT_EQ(hw::InitializeAcpiDevice(), 0u);
  // With no ACPI device, the device type the library reports yields no wrapper at all, not a
  // wrapper that fails later.
  EXPECT_EQ(hw::CreateZylWrapper(hw::AcpiDeviceType()), nullptr);
}

}  // namespace
}  // namespace e2e
