/*
 * Drives the third-window battery object against a fake EC library and a fake clock, checking the
 * exact extended-command sequence of each EC SMBus transaction, the pauses it takes, and how its
 * readings are decoded. SmbusController hooks the fake's extended-command callback to act as the
 * EC's controller: it stores register writes, answers register reads, and answers a start from its
 * `words` or `blocks` maps. The Func3th fixture owns the fake EC, the clock and the pack, using
 * the first layout unless a test switches to the second. Other tests cover the mirrored RAM words,
 * the thresholds decoded from the cached name, the complemented set-points, the Power Wiz words,
 * and the ACPI wrapper route for a nonzero selector.
 */
#include "battery/battery_func_3th.h"
#include "tests/support/fake_ec_library.h"
#include "tests/support/fake_smbus_clock.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using battery::BatteryFunc3th;
using fake::ExtCall;
using Calls = std::vector<ExtCall>;
using namespace std::chrono_literals;

// An EC SMBus controller: registers written and read with the extended commands, a started
// transaction answering from `words`/`blocks`.
class SmbusController {
 public:
  // The defaults are the first layout's count and data addresses; BlockReadsInBothLayouts passes
  // 0xEC3C and 0xEC1C for the second. Constructing a controller replaces ec.onExt with a lambda
  // capturing `this`, so the controller must outlive every read it answers.
  explicit SmbusController(fake::FakeEcLibrary& ec, std::uint16_t blockCount = 0x023C,
                           std::uint16_t blockData = 0x021C)
      : ec_(ec), blockCount_(blockCount), blockData_(blockData) {
    ec.onExt = [this](EcExtCmdBlock& block) { Handle(block); };
  }
  std::map<std::uint8_t, std::uint16_t> words;
  std::map<std::uint8_t, std::string> blocks;

 private:
  // Registers persist across transactions, so a start uses the protocol and command last written;
  // an unknown command answers 0 or an empty block because map operator[] inserts defaults.
  void Handle(EcExtCmdBlock& block) {
    if (block.command == kExtCmdSmbusWriteRegister) registers_[block.data[0]] = block.data[1];
    if (block.command == kExtCmdSmbusReadRegister) block.data[0] = registers_[block.data[0]];
    if (block.command != kExtCmdSmbusStart) return;
    const std::uint8_t command = registers_[kEcSmbusCommand];
    // A block answer lands in EC RAM (count byte, then data) rather than in registers, which is
    // where the pack reads blocks from.
    if (registers_[kEcSmbusProtocol] == kSmbusProtocolReadBlock) {
      const std::string& text = blocks[command];
      ec_.ram[blockCount_] = static_cast<std::uint8_t>(text.size());
      for (std::size_t i = 0; i < text.size(); ++i)
        ec_.ram[blockData_ + i] = static_cast<std::uint8_t>(text[i]);
    } else {
      // Example: 0xFF38 puts 0x38 into the data-low register and 0xFF into the data-high register.
      registers_[kEcSmbusDataLow] = static_cast<std::uint8_t>(words[command] & 0xFF);
      registers_[kEcSmbusDataHigh] = static_cast<std::uint8_t>(words[command] >> 8);
    }
  }
  fake::FakeEcLibrary& ec_;
  std::uint16_t blockCount_, blockData_;
  std::map<std::uint8_t, std::uint8_t> registers_;
};

// The expected calls are written as numbers, so they pin the named command, register and
// protocol numbers to the EC's own.
Calls TransactionCalls(std::uint8_t protocol, std::uint8_t command) {
  // 0x9B writes a register (register, value), 0x9C starts the transaction; the tests use protocol
  // 0x09 for word and byte reads and 0x0B for block reads.
  return {{0x9B, {0x18, protocol}}, {0x9B, {0x1A, 0x16}}, {0x9B, {0x1B, command}}, {0x9C, {}}};
}

class Func3th : public ::testing::Test {
 protected:
  // The pack reads its flag and table at each call, so switching layout mid-test takes effect at
  // the next read, as PowerWizReadingsFollowTheLayout relies on.
  Func3th() { pack.addressTable = battery::kAddressTableA; }
  void UseSecondLayout() {
    pack.alternateMap = 1;
    pack.addressTable = battery::kAddressTableC;
  }
  fake::FakeEcLibrary ec;
  fake::FakeSmbusClock clock;
  BatteryFunc3th pack{clock};
};

TEST_F(Func3th, WordReadIssuesTheControllerSequenceAndPauses) {
  SmbusController smbus(ec);
  smbus.words[0x0B] = 0xFF38;
  // 0xFF38 as a signed 16-bit value is 65336 - 65536 = -200. After the start the word is read as
  // high register 0x1D, then low register 0x1C, with a single 5 ms pause.
  EXPECT_EQ(pack.GetAverageCurrent(0), -200);
  Calls expected = TransactionCalls(0x09, 0x0B);
  expected.push_back({0x9A, {0x1D}});
  expected.push_back({0x9A, {0x1C}});
  EXPECT_EQ(ec.extCalls, expected);
  EXPECT_EQ(clock.sleeps, (std::vector<std::chrono::microseconds>{5ms}));
  EXPECT_TRUE(ec.ramReads.empty());  // no busy byte in the first layout
}

TEST_F(Func3th, ByteReadTakesTheLowDataRegister) {
  SmbusController smbus(ec);
  smbus.words[0x0C] = 0x1207;
  // Only the low register 0x1C is read, so 0x1207 yields 0x07.
  EXPECT_EQ(pack.GetMaxError(0), 0x07);
  Calls expected = TransactionCalls(0x09, 0x0C);
  expected.push_back({0x9A, {0x1C}});
  EXPECT_EQ(ec.extCalls, expected);
}

TEST_F(Func3th, SecondLayoutWaitsForTheBusyByte) {
  UseSecondLayout();
  SmbusController smbus(ec);
  smbus.words[0x11] = 95;
  int busyReads = 0;
  ec.onRamRead = [&](std::uint16_t address) -> std::uint8_t {
    if (address != 0xEDE3) return ec.ram[address];
    EXPECT_EQ(ec.extCalls.size(), 4u)
        << "the busy byte is polled after the start, before the results";
    // Busy twice, then idle: three polls of 0xEDE3 before the result registers are read.
    return ++busyReads < 3 ? 1 : 0;
  };
  EXPECT_EQ(pack.GetRunTimeToEmpty(0), 95);
  EXPECT_EQ(busyReads, 3);
  Calls expected = TransactionCalls(0x09, 0x11);
  expected.push_back({0x9A, {0x1D}});
  expected.push_back({0x9A, {0x1C}});
  EXPECT_EQ(ec.extCalls, expected);
}

TEST_F(Func3th, AStuckBusyByteIsBoundedAndReadAnyway) {
  UseSecondLayout();
  SmbusController smbus(ec);
  smbus.words[0x1C] = 0xBEEF;
  // The busy byte never clears; the wait gives up after kSmbusBusyLimit, overshooting by at most
  // one poll interval, and the result is still read.
  ec.ram[0xEDE3] = 1;
  EXPECT_EQ(pack.GetSerialNumber(0), 0xBEEF);
  std::chrono::microseconds waited{};
  for (auto s : clock.sleeps) waited += s;
  EXPECT_GE(waited, 5ms + battery::kSmbusBusyLimit);
  EXPECT_LE(waited, 5ms + battery::kSmbusBusyLimit + battery::kSmbusBusyPoll);
}

TEST_F(Func3th, AfterOneTimedOutWaitTheRestOfTheRefreshReadsAtOnce) {
  UseSecondLayout();
  SmbusController smbus(ec);
  smbus.words[0x1C] = 0xBEEF;
  smbus.words[0x17] = 321;
  smbus.words[0x19] = 11100;
  ec.ram[0xEDE3] = 1;
  auto waited = [&] {
    std::chrono::microseconds total{};
    for (auto s : clock.sleeps) total += s;
    clock.sleeps.clear();
    return total;
  };
  // After one timed-out wait in a refresh, later transactions skip the busy poll, so two reads
  // take only their 5 ms pauses each: 10 ms.
  pack.BeginRefresh();
  EXPECT_EQ(pack.GetSerialNumber(0), 0xBEEF);
  EXPECT_GE(waited(), 5ms + battery::kSmbusBusyLimit);
  // The same refresh: only the transaction pauses, and the results are still read.
  EXPECT_EQ(pack.GetCycleCount(0), 321);
  EXPECT_EQ(pack.GetDesignVoltage(0), 11100);
  EXPECT_EQ(waited(), 10ms);
  // The next refresh tries afresh, and a controller that recovered is waited for as usual.
  pack.BeginRefresh();
  EXPECT_EQ(pack.GetCycleCount(0), 321);
  EXPECT_GE(waited(), 5ms + battery::kSmbusBusyLimit);
  pack.BeginRefresh();
  int busyReads = 0;
  ec.onRamRead = [&](std::uint16_t address) -> std::uint8_t {
    return address == 0xEDE3 ? (++busyReads < 3 ? 1 : 0) : ec.ram[address];
  };
  EXPECT_EQ(pack.GetSerialNumber(0), 0xBEEF);
  EXPECT_EQ(busyReads, 3);
}

TEST_F(Func3th, BlockReadsInBothLayouts) {
  wchar_t name[battery::kNameBufferLength];
  {
    SmbusController smbus(ec);
    smbus.blocks[0x21] = "PK-0042";
    EXPECT_EQ(std::wstring(pack.GetDeviceName(0, name)), L"PK-0042");
    Calls expected = TransactionCalls(0x0B, 0x21);
    EXPECT_EQ(ec.extCalls, expected);
    EXPECT_TRUE(ec.ramWrites.empty());
  }
  ec.extCalls.clear();
  UseSecondLayout();
  SmbusController smbus(ec, 0xEC3C, 0xEC1C);
  smbus.blocks[0x22] = "LAMX";
  EXPECT_EQ(std::wstring(pack.GetDeviceChemistry(0, name)), L"LAMX");
  // The requested length goes to the count byte before the transaction.
  EXPECT_EQ(ec.ramWrites, (std::vector<std::pair<std::uint16_t, std::uint8_t>>{{0xEC3C, 4}}));
  // The four characters are followed by a terminator.
  EXPECT_EQ(name[4], 0);
}

TEST_F(Func3th, BlockReadNeverStoresMoreThanEightBytes) {
  SmbusController smbus(ec);
  smbus.blocks[0x21] = std::string(20, 'W');
  std::uint8_t destination[16] = {};
  // Asked for 7, the read still stores 8 bytes (indices 0 to 7) and leaves index 8 alone; it
  // returns the controller's count byte, 20, not the number stored.
  EXPECT_EQ(pack.EcSmbusReadBlock(0x21, 7, destination), 20);
  EXPECT_EQ(destination[7], 'W');
  EXPECT_EQ(destination[8], 0);
}

TEST_F(Func3th, ConvertsTheMirroredWords) {
  struct Case {
    std::uint16_t raw;
    float temperature;
  } temperatures[] = {{2981, 25.0f}, {0, 0.0f}, {3031, 30.0f}};
  for (const Case& c : temperatures) {
    ec.PutRamWord(0x03BE, 0x03BF, c.raw);
    EXPECT_NEAR(pack.GetTemperature(0), c.temperature, 1e-4) << c.raw;
  }
  ec.PutRamWord(0x03BE, 0x03BF, 1);
  // This expected value is computed in float, so it only matches if the conversion is done in
  // single precision.
  EXPECT_EQ(pack.GetTemperature(0), 0.1f - 273.1f);  // single precision, not double
  ec.PutRamWord(0x03BC, 0x03BD, 0xFF38);
  EXPECT_EQ(pack.GetCurrent(0), -200);
  ec.PutRamWord(0x03BC, 0x03BD, 0x00C8);
  EXPECT_EQ(pack.GetCurrent(0), 200);
  ec.PutRamWord(0x03D0, 0x03D1, 0x0157);
  // Only the low byte of the word counts: 0x0157 gives 0x57.
  EXPECT_EQ(pack.GetRelativeStateOfCharge(1), 0x57);
  ec.ram[0x06E1] = 0x32;
  // 0x32: the high nibble is the series count (3), the low nibble the parallel count (2).
  EXPECT_EQ(pack.GetSeriesCells(1), 3);
  EXPECT_EQ(pack.GetParallelCells(1), 2);
  ec.ram[0x0382] = 0x02;
  // 0x02 at 0x0382 marks battery 1 as charging and not battery 0.
  EXPECT_TRUE(pack.IsCharging(1));
  EXPECT_FALSE(pack.IsCharging(0));
}

TEST_F(Func3th, DesignVoltageAndCycleCountComeFromSmbusUnlessMirrored) {
  SmbusController smbus(ec);
  smbus.words[0x19] = 11100;
  smbus.words[0x17] = 42;
  ec.PutRamWord(0x03FA, 0x03FB, 7400);
  ec.PutRamWord(0x03E4, 0x03E5, 17);
  // In the first layout, battery 0's values come through SMBus commands 0x19 and 0x17, and battery
  // 1's from the RAM words.
  EXPECT_EQ(pack.GetDesignVoltage(0), 11100);
  EXPECT_EQ(pack.GetCycleCount(0), 42);
  EXPECT_EQ(pack.GetDesignVoltage(1), 7400);
  EXPECT_EQ(pack.GetCycleCount(1), 17);
}

TEST_F(Func3th, CellVoltagesCountDownFrom0x3F) {
  SmbusController smbus(ec);
  smbus.words = {{0x3F, 4001}, {0x3E, 4002}, {0x3D, 4003}, {0x3C, 4004}};
  // Cell n uses command 0x3F - n: cell 0 reads 0x3F (4001), cell 3 reads 0x3C (4004).
  for (std::uint8_t cell = 0; cell < 4; ++cell)
    EXPECT_EQ(pack.GetCellVoltage(0, cell), 4001 + cell);
}

TEST_F(Func3th, ThresholdsDecodeFromTheCachedName) {
  const std::string name = "NVA5XXF5K1";  // characters 6, 7, 8 = 'F', '5', 'K'
  for (std::size_t i = 0; i < name.size(); ++i)
    ec.ram[0x0633 + i] = static_cast<std::uint8_t>(name[i]);
  // 'F' is five 0.5 steps above 'A' = 2.5, giving 5.0, which this getter reports as 5000; 'K'
  // gives 3.0 V.
  EXPECT_FLOAT_EQ(pack.GetThrottleCurrentLimit(0), 5000.0f);
  EXPECT_EQ(pack.GetThrottleTemperature(0), 70);
  EXPECT_FLOAT_EQ(pack.GetVeryLowVoltage(0), 3.0f);
  const std::size_t readsAfterFirstFill = ec.ramReads.size();
  wchar_t buffer[battery::kNameBufferLength];
  EXPECT_EQ(std::wstring(pack.GetManufacturerName(0, buffer)), L"NVA5XXF5K1");
  // The name read for the first threshold call is cached, so no further RAM is read.
  EXPECT_EQ(ec.ramReads.size(), readsAfterFirstFill);  // cached
}

TEST(ThresholdTables, KeysAndFallbacks) {
  // Digits step 0.25 up from '0' = 0, capitals step 0.5 from 'A' = 2.5 to 'Z' = 15.0, and each
  // lowercase letter is 0.25 above its capital; other characters give 0.
  EXPECT_FLOAT_EQ(battery::ThrottleCurrentForKey('0'), 0.0f);
  EXPECT_FLOAT_EQ(battery::ThrottleCurrentForKey('9'), 2.25f);
  EXPECT_FLOAT_EQ(battery::ThrottleCurrentForKey('A'), 2.5f);
  EXPECT_FLOAT_EQ(battery::ThrottleCurrentForKey('B'), 3.0f);
  EXPECT_FLOAT_EQ(battery::ThrottleCurrentForKey('Z'), 15.0f);
  EXPECT_FLOAT_EQ(battery::ThrottleCurrentForKey('a'), 2.75f);
  EXPECT_FLOAT_EQ(battery::ThrottleCurrentForKey('z'), 15.25f);
  EXPECT_FLOAT_EQ(battery::ThrottleCurrentForKey('?'), 0.0f);
  EXPECT_EQ(battery::ThrottleTemperatureForKey('9'), 255);
  EXPECT_EQ(battery::ThrottleTemperatureForKey('x'), 0);
  // 'M' is two 0.1 V steps above 'K' = 3.0; 'N' gives 0, like an unknown key.
  EXPECT_FLOAT_EQ(battery::VeryLowVoltageForKey('M'), 3.2f);
  EXPECT_FLOAT_EQ(battery::VeryLowVoltageForKey('m'), 3.25f);
  EXPECT_FLOAT_EQ(battery::VeryLowVoltageForKey('N'), 0.0f);
  EXPECT_FLOAT_EQ(battery::VeryLowVoltageForKey('?'), 0.0f);
}

TEST_F(Func3th, ASwappedPackShowsItsOwnName) {
  auto putName = [&](const std::string& name) {
    for (std::size_t i = 0; i < name.size(); ++i)
      ec.ram[0x0633 + i] = static_cast<std::uint8_t>(name[i]);
  };
  wchar_t buffer[battery::kNameBufferLength];
  putName("FIRSTPACK1");
  // For battery 0, 0x03 at 0x0380 reads as present and 0x01 as absent.
  ec.ram[0x0380] = 0x03;
  ASSERT_TRUE(pack.IsBatteryPresent(0));
  EXPECT_EQ(std::wstring(pack.GetManufacturerName(0, buffer)), L"FIRSTPACK1");
  ec.ram[0x0380] = 0x01;
  // Seeing the pack absent drops the cached name, so the next pack's name is read afresh.
  EXPECT_FALSE(pack.IsBatteryPresent(0));
  putName("OTHERPACK2");
  ec.ram[0x0380] = 0x03;
  EXPECT_EQ(std::wstring(pack.GetManufacturerName(0, buffer)), L"OTHERPACK2");
}

TEST_F(Func3th, SetPointsAreStoredAsGivenAndReadComplemented) {
  // 2000 = 0x07D0 is stored high byte first at 0x066A; the getter returns its complement, 0xFFFF -
  // 2000 = 0xF82F, so a written value does not read back equal.
  pack.SetThrottleOnCurrent(0, 2000);
  EXPECT_EQ(ec.ramWrites,
            (std::vector<std::pair<std::uint16_t, std::uint8_t>>{{0x066A, 0x07}, {0x066B, 0xD0}}));
  EXPECT_EQ(pack.GetThrottleOnCurrent(0), 0xF82F);
  pack.SetThrottleOffCurrent(1, 0x1234);
  EXPECT_EQ(ec.ram[0x0670], 0x12);
  EXPECT_EQ(ec.ram[0x0671], 0x34);
  EXPECT_EQ(pack.GetThrottleOffCurrent(1), 0xFFFF - 0x1234);
}

TEST_F(Func3th, PowerWizReadingsFollowTheLayout) {
  for (std::uint16_t i = 0; i < 8; ++i) {
    ec.ram[0x0628 + i] = static_cast<std::uint8_t>(0x10 + i);
    ec.ram[0xFA28 + i] = static_cast<std::uint8_t>(0x80 + i);
  }
  // Four little-endian words (S3 voltage, S3 current, D3 voltage, D3 current) start at 0x0628 in
  // the first layout and at 0xFA28 in the second; 0x10, 0x11 give 0x1110.
  EXPECT_EQ(pack.GetS3Voltage(), 0x1110);
  EXPECT_EQ(pack.GetD3Current(), 0x1716);
  UseSecondLayout();
  EXPECT_EQ(pack.GetS3Current(), 0x8382);
  EXPECT_EQ(pack.GetD3Voltage(), 0x8584);
}

// A wrapper that answers every word read with selector * 1000 + command.
class EchoWrapper : public hw::IZylWrapper {
 public:
  EchoWrapper() { acpiBuffer = buffer; }
  // Writes selector * 1000 + command little-endian into the result bytes and reports success with
  // 1.
  std::uint32_t Execute() override {
    const auto value =
        static_cast<std::uint16_t>(buffer[kAcpiSelectorOffset] * 1000 + buffer[kAcpiCommandOffset]);
    buffer[kAcpiResultOffset] = static_cast<std::uint8_t>(value & 0xFF);
    buffer[kAcpiResultOffset + 1] = static_cast<std::uint8_t>(value >> 8);
    return 1;
  }
  std::uint8_t buffer[kAcpiBufferSize] = {};
};

TEST_F(Func3th, NonZeroSelectorGoesThroughTheAcpiWrapper) {
  // With no wrapper set, a battery 1 read returns 0.
  EXPECT_EQ(pack.GetSerialNumber(1), 0);  // no wrapper: nothing to call
  EchoWrapper wrapper;
  pack.acpiWrapper = &wrapper;
  // Selector 1 with command 0x1C gives 1000 + 28 = 1028.
  EXPECT_EQ(pack.GetSerialNumber(1), 1000 + 0x1C);
  UseSecondLayout();  // the second layout mirrors neither value for battery 1
  EXPECT_EQ(pack.GetDesignVoltage(1), 1000 + 0x19);
  EXPECT_EQ(pack.GetCycleCount(1), 1000 + 0x17);
  // None of the selector-1 reads touched the EC's SMBus controller.
  EXPECT_TRUE(ec.extCalls.empty());
}

}  // namespace
