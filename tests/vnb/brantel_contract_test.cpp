// Brantel.dll as the program loads it: by path, RTLD_NOW, every export bound by name, and the
// calls the program relies on acting on the virtual notebook.
#include "tests/support/profile_case.h"
#include "vnb_test_support.h"

#include "abi/firmware_mailbox.h"
#include "abi/smbus.h"

#include "vnb/machine/ec_map.h"
#include "vnb/machine/machine_state.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace vnbtest {
namespace {

using BrantelContract = VnbTest;

// Checks the export list from both sides. The list macro is expanded twice, with the check in one
// slot and PACKWATCH_EXPORT_SKIP in the other. The first pass only requires each bound name to
// resolve. The second resolves each remaining name, calls it with no arguments and requires 0.
TEST_F(BrantelContract, ExportsEveryBoundNameAndTheUnusedOnesAnswerZero) {
  Library library(BinPath("Brantel.dll"));
  ASSERT_TRUE(library.loaded()) << library.error();
// The name is stringified for the lookup and streamed into the failure message, so a missing
// export is reported by name. EXPECT rather than ASSERT lets one run report every missing export.
#define VNB_CHECK_CALLED(name, type) EXPECT_NE(library.Symbol(#name), nullptr) << #name;
  PACKWATCH_EC_LIBRARY_EXPORTS(VNB_CHECK_CALLED, PACKWATCH_EXPORT_SKIP)
#undef VNB_CHECK_CALLED
#define VNB_CHECK_UNUSED(name, type)                               \
  {                                                                \
    auto fn = reinterpret_cast<EcUnusedFn>(library.Symbol(#name)); \
    ASSERT_NE(fn, nullptr) << #name;                               \
    EXPECT_EQ(fn(), 0u) << #name;                                  \
  }
  PACKWATCH_EC_LIBRARY_EXPORTS(PACKWATCH_EXPORT_SKIP, VNB_CHECK_UNUSED)
#undef VNB_CHECK_UNUSED
}

// A copy at another path is loaded as a separate module with its own statics. The value written
// through it can therefore reach the fixture's ReadEc only through state kept outside the library
// image.
TEST_F(BrantelContract, SecondCopyFromAnotherPathSeesTheSameMachine) {
  // Two instances with their own statics: the state they share is the segment's.
  const std::string copy = "/tmp/vnb-brantel-copy-" + std::to_string(getpid()) + ".dll";
  std::filesystem::copy_file(BinPath("Brantel.dll"), copy);
  {
    // The inner scope ends the second Library before the copy is deleted, so the final read
    // happens with only the fixture's instance left.
    Library second(copy);
    ASSERT_TRUE(second.loaded()) << second.error();
    auto write = reinterpret_cast<EcMemFn>(second.Symbol("ECMem3w"));
    EcMemBlock block{};
    // Writes 0x5A to EC address 0x0700 through the copy's ECMem3w; the final check expects that
    // same byte back at 0x0700.
    block.address = 0x0700;
    block.value = 0x5A;
    write(&block);
  }
  std::remove(copy.c_str());
  EXPECT_EQ(ReadEc(0x0700), 0x5A);
}

TEST_F(BrantelContract, EcRamReadWriteTakesTheLowByteOnly) {
  WriteEc(0x0710, 0x3C);  // WriteEc puts 0xAB in the byte above
  EXPECT_EQ(ReadEc(0x0710), 0x3C);
  // 0x0711 stays 0x00 instead of taking the 0xAB, so only one byte was stored at 0x0710.
  EXPECT_EQ(ReadEc(0x0711), 0x00);
}

// Expected identification for one layout: the byte at EC 0x2000, where the two chip-id bytes
// start, the offset added to every ROM address, and the eight version characters.
struct LayoutCase {
  const char* profile;
  std::uint8_t at2000;
  std::uint16_t chipIdAddress;
  std::uint16_t romBase;
  const char* version;
};
PACKWATCH_PRINT_CASE_AS_PROFILE(LayoutCase)

class EcLayouts : public VnbTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(EcLayouts, IdentificationAndRomFollowTheLayout) {
  const LayoutCase& c = GetParam();
  UseProfile(c.profile);
  EXPECT_EQ(ReadEc(0x2000), c.at2000);
  // High byte first. For window-wmi the chip id starts at 0x2000, so its high byte is the 0x85 the
  // case also expects there.
  const std::uint16_t chip =
      static_cast<std::uint16_t>(ReadEc(c.chipIdAddress) << 8 | ReadEc(c.chipIdAddress + 1));
  // Only the all-ones and all-zero answers are ruled out; no particular chip id is required.
  EXPECT_NE(chip, 0xFFFF);
  EXPECT_NE(chip, 0x0000);
  // The signature sits at romBase + 0x10B and + 0x10C, so the alternate layouts with romBase
  // 0x1000 read it at 0x110B and 0x110C.
  EXPECT_EQ(ReadRom(static_cast<std::uint16_t>(c.romBase + 0x10B)), 'N');
  EXPECT_EQ(ReadRom(static_cast<std::uint16_t>(c.romBase + 0x10C)), 'V');
  std::string version;
  // Eight bytes, 0x118 through 0x11F inclusive, matching the eight-character strings in the cases.
  for (std::uint16_t a = 0x118; a <= 0x11F; ++a)
    version += static_cast<char>(ReadRom(static_cast<std::uint16_t>(c.romBase + a)));
  EXPECT_EQ(version, c.version);
  // The identification bytes are not writable.
  WriteEc(0x2000, 0x12);
  // The write of 0x12 must not stick, so 0x2000 still reads the layout's own 0x85 or 0xFF
  // afterwards.
  EXPECT_EQ(ReadEc(0x2000), c.at2000);
}

INSTANTIATE_TEST_SUITE_P(Profiles, EcLayouts,
                         ::testing::Values(LayoutCase{"window-wmi", 0x85, 0x2000, 0x0000,
                                                      "NVAP3105"},
                                           LayoutCase{"alt-sl", 0xFF, 0xFF1E, 0x1000, "NVSL2207"},
                                           LayoutCase{"alt-kl", 0xFF, 0xFF1E, 0x1000, "NVKL4212"}),
                         ByProfile());

TEST_F(BrantelContract, ExtendedVersionRereadEndsWithZero) {
  std::string text;
  // Each character is fetched separately by sending the base index plus its position. The loop
  // stops at the first 0, or after 31 characters if no terminator ever arrives.
  for (std::uint8_t i = 0; i < 31; ++i) {
    const std::uint8_t c =
        Ext(kExtCmdVersionReread, {static_cast<std::uint8_t>(kExtCmdVersionIndexBase + i)}, 1)[0];
    if (c == 0) break;
    text += static_cast<char>(c);
  }
  // A 0 must follow at position 8, or the string would grow past the eight expected characters.
  EXPECT_EQ(text, "NVAP3105");
}

TEST_F(BrantelContract, SmbusWordsAgreeWithTheEcRamMirror) {
  // Battery 0's EC RAM map gives the addresses whose words must equal the SMBus answers for the
  // same quantities.
  const vnb::ec::BatteryMap& map = vnb::ec::MapOf(0);
  EXPECT_EQ(SmbusWord(0x0D), ReadEcWord(map.rsoc));
  EXPECT_EQ(SmbusWord(0x09), ReadEcWord(map.voltage));
  EXPECT_EQ(SmbusWord(0x0A), ReadEcWord(map.current));
  EXPECT_EQ(SmbusWord(0x16), ReadEcWord(map.status));
  EXPECT_EQ(SmbusWord(0x08), ReadEcWord(map.temperature));
  EXPECT_EQ(SmbusWord(0x17), 57);     // cycle count, not mirrored for battery 1
  EXPECT_EQ(SmbusWord(0x19), 11100);  // design voltage
  // The cells add up to the pack voltage; a 3S pack has no fourth cell.
  EXPECT_EQ(SmbusWord(0x3F) + SmbusWord(0x3E) + SmbusWord(0x3D), SmbusWord(0x09));
  EXPECT_EQ(SmbusWord(0x3C), 0);
  // A command the pack does not know sets the error bit and reads 0.
  EXPECT_EQ(SmbusWord(0x55), 0);
  // The done and error bits are both set after the unknown command. A host polling for done
  // therefore sees the transaction finished and failed, not still running.
  EXPECT_EQ(Ext(kExtCmdSmbusReadRegister, {kEcSmbusStatus}, 1)[0],
            kEcSmbusStatusDone | kEcSmbusStatusError);
}

// The busy byte at 0xEDE3 reads 1 while the transaction is open and 0 once it has ended.
TEST_F(BrantelContract, SecondLayoutShowsTheBusyByteWhileTheTransactionRuns) {
  UseProfile("alt-kl");  // clock stopped: the transaction only ends when the host reads a result
  // Protocol, address and command are all written before the start command, so the start finds
  // them in the registers.
  Ext(kExtCmdSmbusWriteRegister, {kEcSmbusProtocol, kSmbusProtocolReadWord}, 0);
  Ext(kExtCmdSmbusWriteRegister, {kEcSmbusAddress, kSmartBatteryAddress}, 0);
  Ext(kExtCmdSmbusWriteRegister, {kEcSmbusCommand, 0x0D}, 0);
  Ext(kExtCmdSmbusStart, {}, 0);
  // Two reads in a row both give 1, so polling the busy byte alone never ends the transaction; the
  // data read that follows does.
  EXPECT_EQ(ReadEc(0xEDE3), 1);
  EXPECT_EQ(ReadEc(0xEDE3), 1);
  const std::uint8_t low = Ext(kExtCmdSmbusReadRegister, {kEcSmbusDataLow}, 1)[0];
  EXPECT_EQ(ReadEc(0xEDE3), 0);
  // low is a single byte, so this equality also requires the word mirrored at 0xF7B0 to be below
  // 256.
  EXPECT_EQ(low, ReadEcWord(0xF7B0));
}

TEST_F(BrantelContract, SmbusTransactionCompletesByItselfWhenTheClockRuns) {
  UseProfile("alt-kl");
  // With the clock running at speed 1.0 the transaction ends without any result read; the nullptr
  // asks for no error text.
  ASSERT_TRUE(TheMachine().SetSpeed(1.0, nullptr));
  Ext(kExtCmdSmbusWriteRegister, {kEcSmbusProtocol, kSmbusProtocolReadWord}, 0);
  Ext(kExtCmdSmbusWriteRegister, {kEcSmbusAddress, kSmartBatteryAddress}, 0);
  Ext(kExtCmdSmbusWriteRegister, {kEcSmbusCommand, 0x0D}, 0);
  Ext(kExtCmdSmbusStart, {}, 0);
  usleep(5000);  // the program's pause
  EXPECT_EQ(ReadEc(0xEDE3), 0);
}

// Where a layout puts a block read's byte count and data in EC RAM, and whether it is the second
// layout, which honours the requested length.
struct BlockCase {
  const char* profile;
  std::uint16_t countAddress;
  std::uint16_t dataAddress;
  bool secondLayout;
};
PACKWATCH_PRINT_CASE_AS_PROFILE(BlockCase)

class SmbusBlocks : public VnbTest, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(SmbusBlocks, BlockReadLandsAtTheAddressTableWords) {
  const BlockCase& c = GetParam();
  UseProfile(c.profile);
  // Command 0x21 returns seven characters and 0x22 four on every layout; the last argument is the
  // length the host asks for.
  EXPECT_EQ(SmbusBlock(0x21, c.countAddress, c.dataAddress, c.secondLayout, 7), "VX3S44A");
  EXPECT_EQ(SmbusBlock(0x22, c.countAddress, c.dataAddress, c.secondLayout, 4), "LTS0");
  if (c.secondLayout) {
    // The second layout's firmware honours the length the host wrote first.
    EXPECT_EQ(SmbusBlock(0x21, c.countAddress, c.dataAddress, true, 3), "VX3");
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, SmbusBlocks,
                         ::testing::Values(BlockCase{"window-wmi", 0x023C, 0x021C, false},
                                           BlockCase{"alt-sl", 0xEC3D, 0xEC1C, true},
                                           BlockCase{"alt-kl", 0xEC3C, 0xEC1C, true}),
                         ByProfile());

// The program's mailbox search: CMOS bank, firmware table, then the area.
std::uint32_t MailboxPointer() {
  // Zeroing the bank means a library that fills nothing leaves the table pointer at 0, which the
  // EXPECT_NE below reports.
  std::uint8_t bank[kCmosBankSize];
  std::memset(bank, 0, sizeof bank);
  Brantel().IndexIO(mailbox::kCmosIndexPort, mailbox::kCmosDataPort, bank);
  std::uint32_t x = 0;
  // Four bytes copied in host byte order from the bank at kCmosTablePointer give the firmware
  // table address x.
  std::memcpy(&x, bank + mailbox::kCmosTablePointer, 4);
  // A descriptor too small for the read: the library grows it through the callback.
  static std::uint32_t resizes = 0;
  resizes = 0;
  Brantel().SetBufResizeCallback([](EcBufferDescriptor* d, std::uint32_t size) {
    // The new buffer is filled with 0xCD before the old bytes are copied in, so any byte the
    // library fails to write stands out. The old buffer is then freed and replaced in the
    // descriptor.
    auto* data = static_cast<std::uint8_t*>(std::malloc(size));
    std::memset(data, 0xCD, size);
    std::memcpy(data, d->data, std::min(size, d->size));
    std::free(d->data);
    d->data = data;
    d->size = size;
    ++resizes;
  });
  // A 1-byte descriptor for a 4-byte read forces the library to grow it through the callback, and
  // the resize count check below requires exactly one growth.
  EcBufferDescriptor descriptor{static_cast<std::uint8_t*>(std::malloc(1)), 1};
  // The area pointer is read from x + kTableAreaPointer; its four bytes become p, where 0 means no
  // area.
  Brantel().ReadPhyMemory(&descriptor, x + mailbox::kTableAreaPointer, 0, 4);
  std::uint32_t p = 0;
  std::memcpy(&p, descriptor.data, 4);
  std::free(descriptor.data);
  EXPECT_EQ(resizes, 1u);
  EXPECT_NE(x, 0u);
  return p;
}

// Only the address and length are filled in. EcMapBlockLinear returns the linear pointer the
// library stored, which is null when the range is refused.
std::uint8_t* MapPhys(std::uint32_t address, std::uint32_t length) {
  EcMapBlock block{address, 0, 0, 0, length};
  Brantel().MAPPHYSTOLIN(&block);
  return static_cast<std::uint8_t*>(EcMapBlockLinear(block));
}

// Fills in one mailbox command and runs it by writing kSmiRun to kSmiPort. Results are read as
// soon as that write returns, so the command must finish inside IOWrite8.
std::uint8_t* RunMailbox(std::uint8_t* block, std::uint16_t commandClass, std::uint16_t function,
                         std::uint8_t index, std::uint8_t direction, std::uint16_t argument) {
  // The whole block is cleared first so bytes left from the previous command cannot be read as
  // part of this one.
  std::memset(block, 0, mailbox::kBlockSize);
  block[mailbox::kHeaderOffset] = mailbox::kHeader;
  // The class and function values are narrowed to their low byte.
  block[mailbox::kClassOffset] = static_cast<std::uint8_t>(commandClass);
  block[mailbox::kFunctionOffset] = static_cast<std::uint8_t>(function);
  block[mailbox::kBatteryOffset] = index;
  block[mailbox::kDirectionOffset] = direction;
  // The argument is stored low byte first: 2000 (0x07D0) becomes 0xD0 followed by 0x07.
  block[mailbox::kArgumentOffset] = static_cast<std::uint8_t>(argument & 0xFF);
  block[mailbox::kArgumentOffset + 1] = static_cast<std::uint8_t>(argument >> 8);
  Brantel().IOWrite8(mailbox::kSmiPort, mailbox::kSmiRun);
  // The returned pointer points into the same block, so the next command overwrites it; each
  // caller uses a result before issuing another command.
  return block + mailbox::kResultOffset;
}

std::uint8_t* EcGet(std::uint8_t* block, std::uint16_t function) {
  return RunMailbox(block, mailbox::kClassEc, function, 0, mailbox::kGet, 0);
}
std::uint8_t* BatteryGet(std::uint8_t* block, std::uint16_t function, std::uint8_t index,
                         std::uint16_t argument = 0) {
  return RunMailbox(block, mailbox::kClassBattery, function, index, mailbox::kGet, argument);
}
void BatterySet(std::uint8_t* block, std::uint16_t function, std::uint8_t index,
                std::uint16_t value) {
  RunMailbox(block, mailbox::kClassBattery, function, index, mailbox::kSet, value);
}

namespace ec_fn = mailbox::ec_function;
namespace fn = mailbox::battery_function;

// Little-endian: the bytes 0x2F, 0xF8 give 0xF82F.
std::uint16_t Word(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

TEST_F(BrantelContract, MailboxIsFoundThroughTheCmosChainAndAnswersBothClasses) {
  UseProfile("mailbox");
  const std::uint32_t p = MailboxPointer();
  ASSERT_NE(p, 0u);
  std::uint8_t* area = MapPhys(p, mailbox::kAreaSize);
  ASSERT_NE(area, nullptr);
  ASSERT_EQ(std::memcmp(area, mailbox::kAreaSignature, mailbox::kAreaSignatureLength), 0);
  std::uint8_t* block = area + mailbox::kBlockOffset;

  EXPECT_EQ(EcGet(block, ec_fn::kReady)[0], 1);
  const std::uint8_t* chip = EcGet(block, ec_fn::kChipId);
  // The chip id is read high byte first, unlike the little-endian words read with Word.
  EXPECT_EQ(chip[0] << 8 | chip[1], 0x8527);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(EcGet(block, ec_fn::kVersion)), 6), "NVKL31");

  const vnb::ec::BatteryMap& second = vnb::ec::MapOf(1);
  EXPECT_EQ(BatteryGet(block, fn::kPowerState, 0)[0], ReadEc(0x0380));
  EXPECT_EQ(BatteryGet(block, fn::kRsoc, 1)[0], ReadEcWord(second.rsoc));
  EXPECT_EQ(Word(BatteryGet(block, fn::kVoltage, 1)), ReadEcWord(second.voltage));
  // The mailbox reports the EC word less 2731; an EC value of 2981 would read 250.
  EXPECT_EQ(Word(BatteryGet(block, fn::kTemperature, 1)), ReadEcWord(second.temperature) - 2731);
  EXPECT_EQ(Word(BatteryGet(block, fn::kCycleCount, 1)), ReadEcWord(second.cycleCount));
  EXPECT_EQ(
      std::string(reinterpret_cast<const char*>(BatteryGet(block, fn::kManufacturerName, 0)), 10),
      "NV15A2F5KE");
  EXPECT_EQ(Word(BatteryGet(block, fn::kThrottleCurrent, 0)), 5000);    // 'F'
  EXPECT_EQ(Word(BatteryGet(block, fn::kThrottleTemperature, 0)), 70);  // '5'
  EXPECT_EQ(Word(BatteryGet(block, fn::kVeryLow, 0)), 300);             // 'K'
  EXPECT_EQ(BatteryGet(block, fn::kPackConfig, 0)[0], 0x32);            // 3S2P
  // Cells by argument: the 4S pack's four add up to its voltage, the 3S pack has no fourth.
  int sum = 0;
  // The argument selects the cell, 0 to 3, and battery index 1's four cells must add up to that
  // battery's voltage word.
  for (std::uint16_t cell = 0; cell < 4; ++cell)
    sum += Word(BatteryGet(block, fn::kCellVoltage, 1, cell));
  EXPECT_EQ(sum, ReadEcWord(second.voltage));
  EXPECT_EQ(Word(BatteryGet(block, fn::kCellVoltage, 0, 3)), 0);
}

TEST_F(BrantelContract, MailboxSetPointsShareTheEcRamWordsAndReadBackComplemented) {
  UseProfile("mailbox");
  std::uint8_t* block = MapPhys(MailboxPointer(), mailbox::kAreaSize) + mailbox::kBlockOffset;
  // Sets 2000 (0x07D0) on battery 0. EC RAM stores it high byte first: 0x07 at 0x066A and 0xD0 at
  // 0x066B.
  BatterySet(block, fn::kThrottleOn, 0, 2000);
  EXPECT_EQ(ReadEc(0x066A), 0x07);
  EXPECT_EQ(ReadEc(0x066B), 0xD0);
  // Reading it back gives the 16-bit complement: ~0x07D0 is 0xF82F.
  EXPECT_EQ(Word(BatteryGet(block, fn::kThrottleOn, 0)), 0xF82F);
  // Written through EC RAM, read through the mailbox.
  WriteEc(0x0670, 0x01);
  WriteEc(0x0671, 0x00);
  // The bytes 0x01, 0x00 at 0x0670 form 0x0100 high byte first, and its complement 0xFEFF is what
  // battery index 1 reports.
  EXPECT_EQ(Word(BatteryGet(block, fn::kThrottleOff, 1)), 0xFEFF);
}

TEST_F(BrantelContract, NoMailboxWhereTheProfileHasNone) {
  // The fixture's starting profile yields a table pointer, which MailboxPointer requires to be
  // nonzero, but an area pointer of 0.
  EXPECT_EQ(MailboxPointer(), 0u);
  UseProfile("window-com");
  const std::uint32_t p = MailboxPointer();
  ASSERT_NE(p, 0u);
  // window-com does have an area pointer, but the memory there lacks the signature, so a nonzero
  // pointer alone does not mean a mailbox.
  EXPECT_NE(std::memcmp(MapPhys(p, mailbox::kAreaSize), mailbox::kAreaSignature,
                        mailbox::kAreaSignatureLength),
            0);
}

TEST_F(BrantelContract, MappingsStayInsideTheFirmwareMemory) {
  // Three ranges are refused: address 0, which lies outside the firmware memory; a range one byte
  // longer than the region; and 0xFFFFFFF0 + 0x100, which wraps past 32 bits.
  EXPECT_EQ(MapPhys(0, 16), nullptr);
  EXPECT_EQ(MapPhys(vnb::kPhysBase, vnb::kPhysRegionSize + 1), nullptr);
  EXPECT_EQ(MapPhys(0xFFFFFFF0u, 0x100), nullptr);
  std::uint8_t* buffer = MapPhys(vnb::kPhysAcpiBuffer, 256);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer[0], 48);
  // A second block for the same buffer is mapped and unmapped, and the pointer from the first
  // mapping must stay usable afterwards.
  EcMapBlock block{vnb::kPhysAcpiBuffer, 0, 0, 0, 256};
  Brantel().MAPPHYSTOLIN(&block);
  Brantel().UNMAPPHYSADDR(&block);
  EXPECT_EQ(buffer[0], 48);  // still readable: the mapping belongs to the library
}

TEST_F(BrantelContract, LoadEcDriverAnswersPortIoOrTheWmiBuffer) {
  // In the starting profile the call answers the physical address of the ACPI buffer. In
  // window-com it answers 1, and with the driver-load fault on it answers 0.
  EXPECT_EQ(Brantel().LoadECDriver(), vnb::kPhysAcpiBuffer);
  UseProfile("window-com");
  EXPECT_EQ(Brantel().LoadECDriver(), 1u);
  ASSERT_TRUE(TheMachine().SetFault(vnb::Fault::kDriverLoadFail, true));
  EXPECT_EQ(Brantel().LoadECDriver(), 0u);
  Brantel().UnloadECDriver();
}

}  // namespace
}  // namespace vnbtest
