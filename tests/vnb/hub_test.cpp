// The resource-hub operations as the bridge library's transport uses them: the system build,
// the connection table with descriptors in both layouts, and the SPB exchange with the EC.
#include "tests/support/profile_case.h"
#include "vnb_test_support.h"

#include "abi/hub_ops.h"
#include "vnb/machine/ec_map.h"
#include "vnb/machine/pack_model.h"

#include <cstdio>
#include <cstring>

namespace vnbtest {
namespace {

// One I2C entry from the connection table: its id, its bus address and the controller path taken
// from the answer.
struct Connection {
  std::uint32_t id;
  std::uint16_t address;
  std::string path;
};

std::uint32_t Build() {
  HubOsVersionInfo info{};
  // The size field must be set before the call; buildNumber decides which answer layout Enumerate
  // reads.
  info.size = sizeof info;
  EXPECT_NE(HubGetVersionEx(&info), 0);
  return info.buildNumber;
}

// The transport's enumeration, reading each answer in the layout of the build.
std::vector<Connection> Enumerate() {
  // Builds above 8148 answer in the new layout, and 8148 and below in the old one, whose length
  // and address fields sit one byte earlier.
  const bool newLayout = Build() > 8148;
  const HubHandle hub = HubCreateFileA("\\\\.\\RESOURCE_HUB", kHubGenericRead | kHubGenericWrite, 0,
                                       kHubOpenExisting, 0);
  EXPECT_NE(hub, kHubInvalidHandle);
  std::vector<Connection> found;
  // Ids 0 to 129 are probed. A failed query must report file-not-found and is skipped, so gaps in
  // the table are expected.
  for (std::uint32_t id = 0; id < 130; ++id) {
    std::uint8_t in[16] = {};
    // The queried id goes in bytes 8 to 11 of the 16-byte input.
    std::memcpy(in + 8, &id, 4);
    std::uint8_t out[1036];
    std::uint32_t returned = 0;
    if (HubDeviceIoControl(hub, kIoctlHubQueryConnectionProperties, in, 16, out, sizeof out,
                           &returned) != 1) {
      EXPECT_EQ(HubGetLastError(), kHubErrorFileNotFound);
      continue;
    }
    // An answer is kept only if byte 8 is 0x8E and its flag byte (13 in the new layout, 12 in the
    // old) is 1; the old layout also needs byte 15 to be 0.
    if (out[8] != 0x8E) continue;
    std::uint16_t length = 0, address = 0;
    if (newLayout) {
      if (out[13] != 1) continue;
      // Length and address are little-endian pairs: at 18-19 and 24-25 in the new layout, and at
      // 17-18 and 23-24 in the old.
      length = static_cast<std::uint16_t>(out[18] | out[19] << 8);
      address = static_cast<std::uint16_t>(out[24] | out[25] << 8);
    } else {
      if (out[12] != 1 || out[15] != 0) continue;
      length = static_cast<std::uint16_t>(out[17] | out[18] << 8);
      address = static_cast<std::uint16_t>(out[23] | out[24] << 8);
    }
    // The path starts length bytes after byte 20 and runs to its terminating zero; this check
    // requires it to begin inside the returned bytes.
    EXPECT_LT(20u + length, returned);
    found.push_back({id, address, std::string(reinterpret_cast<char*>(out + 20 + length))});
  }
  EXPECT_EQ(HubCloseHandle(hub), 1);
  return found;
}

// Returns a pointer into table, which is valid only while table lives; ConnectionIdOf copies the
// id out before its table goes away.
const Connection* FindEc(const std::vector<Connection>& table, const std::string& path) {
  for (const Connection& c : table) {
    if (c.address == 0x66 && c.path == path) return &c;
  }
  return nullptr;
}

// The id of the I2C connection at 0x66 on `path`; 0xFFFFFFFF (never a connection) when missing.
std::uint32_t ConnectionIdOf(const std::string& path) {
  const std::vector<Connection> table = Enumerate();
  const Connection* c = FindEc(table, path);
  // ADD_FAILURE does not stop the test, so 0xFFFFFFFF is returned and the later open of that id
  // fails.
  if (c == nullptr) ADD_FAILURE() << "no connection at 0x66 on " << path;
  return c ? c->id : 0xFFFFFFFFu;
}

HubHandle OpenConnection(std::uint32_t id) {
  char name[64];
  // The name is eight zeros followed by the id as eight lower-case hex digits, so id 0x1F gives
  // ...000000000000001f. The upper-case form is refused in FailuresCarryTheirErrorCodes.
  std::snprintf(name, sizeof name, "\\\\.\\RESOURCE_HUB\\00000000%08x", id);
  return HubCreateFileA(name, kHubGenericRead | kHubGenericWrite, kHubShareRead | kHubShareWrite,
                        kHubOpenExisting, kHubAttributeNormal);
}

// The 64-bit transfer list: one write, then a read when readLength is not 0.
std::vector<std::uint8_t> TransferList(const std::uint8_t* write, std::uint32_t writeLength,
                                       std::uint8_t* read, std::uint32_t readLength) {
  // The 80-byte list has a header of 48 at byte 0 and the transfer count at byte 8. The write
  // transfer is described from byte 16 and the read transfer from byte 48, each with its buffer
  // pointer 16 bytes in and its length 24 bytes in.
  std::vector<std::uint8_t> list(80, 0);
  auto put32 = [&](std::size_t at, std::uint32_t v) { std::memcpy(&list[at], &v, 4); };
  auto put64 = [&](std::size_t at, const void* p) {
    // Buffer addresses are stored as 64-bit values. Because the list holds raw pointers, the write
    // and read buffers must outlive the call that uses it.
    const auto v = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p));
    std::memcpy(&list[at], &v, 8);
  };
  put32(0, 48);
  // The count is 2 when a read follows and 1 otherwise; without a read, the read slots stay zero.
  put32(8, readLength ? 2 : 1);
  put32(16, 2);
  put32(24, 1);
  put64(32, write);
  put32(40, writeLength);
  if (readLength) {
    put32(48, 1);
    put32(56, 1);
    put64(64, read);
    put32(72, readLength);
  }
  return list;
}

// frame is taken by value so its bytes stay alive through the ioctl. The reply arrives through the
// pointer in the list, so the output buffer is null. Returns true only when the call answers 1.
bool Exchange(HubHandle connection, std::vector<std::uint8_t> frame, std::uint8_t* reply,
              std::uint32_t replyLength) {
  std::vector<std::uint8_t> list =
      TransferList(frame.data(), static_cast<std::uint32_t>(frame.size()), reply, replyLength);
  std::uint32_t returned = 0;
  return HubDeviceIoControl(connection, kIoctlSpbExecuteSequence, list.data(), 80, nullptr, 0,
                            &returned) == 1;
}

class Hub : public VnbTest {
 protected:
  void SetUp() override { UseProfile("i2c"); }
};

// One profile's expectations for the connection table: where the EC sits on I2C, and whether the
// build uses the old answer layout.
struct HubCase {
  const char* profile;
  const char* ecPath;  // null: the EC is not on I2C
  bool oldLayout;
};
PACKWATCH_PRINT_CASE_AS_PROFILE(HubCase)

class HubProfiles : public VnbTest, public ::testing::WithParamInterface<HubCase> {};

TEST_P(HubProfiles, ConnectionTableCarriesTheEcWhereTheProfilePutsIt) {
  const HubCase& c = GetParam();
  UseProfile(c.profile);
  // The profile decides the build number, and with it the answer layout Enumerate reads.
  EXPECT_EQ(Build() <= 8148, c.oldLayout);
  const std::vector<Connection> table = Enumerate();
  // Unrelated I2C devices are always there: a touchpad on the first controller, a device at
  // 0x66 on another one; SPI, UART and GPIO connections are not listed as I2C.
  EXPECT_GE(table.size(), 3u);
  // The device at 0x66 on I2C3 is present in every profile, which is why FindEc matches the path
  // as well as the address.
  EXPECT_NE(FindEc(table, "\\_SB.PCI0.I2C3"), nullptr);
  for (const char* path : {"\\_SB.I2C1", "\\_SB.PCI0.I2C1"}) {
    // Each EC path may appear only in its own profile; window-wmi and mailbox have it on neither.
    const bool expected = c.ecPath != nullptr && std::string(c.ecPath) == path;
    EXPECT_EQ(FindEc(table, path) != nullptr, expected) << path;
  }
  // Every listed id is at most 127, although Enumerate probes up to 129.
  for (const Connection& e : table) EXPECT_LE(e.id, 127u);
}

INSTANTIATE_TEST_SUITE_P(Profiles, HubProfiles,
                         ::testing::Values(HubCase{"i2c", "\\_SB.I2C1", false},
                                           HubCase{"i2c-pci", "\\_SB.PCI0.I2C1", true},
                                           HubCase{"window-wmi", nullptr, false},
                                           HubCase{"mailbox", nullptr, false}),
                         ByProfile());

TEST_F(Hub, ExchangesTheEcFramesOverTheEcConnection) {
  const HubHandle connection = OpenConnection(ConnectionIdOf("\\_SB.I2C1"));
  ASSERT_NE(connection, kHubInvalidHandle);

  std::uint8_t version[8] = {};
  // The single-byte frame 0xEC answers the eight version characters.
  ASSERT_TRUE(Exchange(connection, {0xEC}, version, 8));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(version), 8), "NVAP2108");

  std::uint8_t byte = 0;
  // A read frame gives the EC address low byte first, so 0x00, 0x20 reads 0x2000, which holds
  // 0x85.
  ASSERT_TRUE(Exchange(connection, {0xD0, 0x08, 0x00, 0x20}, &byte, 1));
  EXPECT_EQ(byte, 0x85);
  // A write frame puts the value after the address: 0x6E goes to 0x0740, which both the next frame
  // and ReadEc then see. No reply is requested.
  ASSERT_TRUE(Exchange(connection, {0xD0, 0x09, 0x40, 0x07, 0x6E}, nullptr, 0));
  ASSERT_TRUE(Exchange(connection, {0xD0, 0x08, 0x40, 0x07}, &byte, 1));
  EXPECT_EQ(byte, 0x6E);
  EXPECT_EQ(ReadEc(0x0740), 0x6E);

  std::uint8_t block[62] = {};
  // Frame 0x81 answers 62 bytes, read as 31 little-endian words.
  ASSERT_TRUE(Exchange(connection, {0x81}, block, 62));
  auto w = [&](int i) { return static_cast<std::uint16_t>(block[2 * i] | block[2 * i + 1] << 8); };
  const vnb::ec::BatteryMap& first = vnb::ec::MapOf(0);
  EXPECT_EQ(w(0), ReadEcWord(first.status));
  EXPECT_EQ(w(4), ReadEcWord(first.voltage));
  EXPECT_EQ(w(8), ReadEcWord(first.remaining));
  EXPECT_EQ(w(9), ReadEcWord(first.fullCharge));
  EXPECT_EQ(w(10), ReadEcWord(first.current));
  // Word 3 is the EC temperature word less 2731, divided by 10 with rounding: 2981 gives (250 + 5)
  // / 10 = 25.
  EXPECT_EQ(w(3), (ReadEcWord(first.temperature) - 2731 + 5) / 10);
  EXPECT_EQ(w(21), 57);
  EXPECT_EQ(w(28), 4400);
  EXPECT_EQ(w(29), ReadEcWord(first.chargingCurrent));
  EXPECT_EQ(w(30), ReadEcWord(first.chargingVoltage));
  // Word 23 packs two fields, in bits 6 to 13 and bits 4 to 5.
  EXPECT_EQ((w(23) >> 6) & 0xFF, 2);  // adapter
  EXPECT_EQ((w(23) >> 4) & 3, 1);     // constant-current charging
  EXPECT_EQ(HubCloseHandle(connection), 1);
  // A handle that has been closed is no longer valid: the second close answers 0 with the
  // invalid-handle error.
  EXPECT_EQ(HubCloseHandle(connection), 0);
  EXPECT_EQ(HubGetLastError(), kHubErrorInvalidHandle);
}

TEST_F(Hub, AcFieldTellsUsbCFromAdapterAndAbsence) {
  UseProfile("i2c-pci");
  const HubHandle connection = OpenConnection(ConnectionIdOf("\\_SB.PCI0.I2C1"));
  std::uint8_t block[62] = {};
  ASSERT_TRUE(Exchange(connection, {0x81}, block, 62));
  // Bytes 46 and 47 form word 23. In i2c-pci its bits 6 to 13 read 1, where the i2c profile gave
  // 2, and with AC off both fields drop to 0.
  EXPECT_EQ((block[46] | block[47] << 8) >> 6 & 0xFF, 1);
  ASSERT_TRUE(TheMachine().SetAc(false));
  ASSERT_TRUE(Exchange(connection, {0x81}, block, 62));
  EXPECT_EQ((block[46] | block[47] << 8) >> 6 & 0xFF, 0);
  EXPECT_EQ((block[46] | block[47] << 8) >> 4 & 3, 0);
  HubCloseHandle(connection);
}

TEST_F(Hub, FailuresCarryTheirErrorCodes) {
  const HubHandle ec = OpenConnection(ConnectionIdOf("\\_SB.I2C1"));
  std::uint8_t reply[8];

  // A malformed transfer list.
  std::uint8_t frame = 0xEC;
  std::vector<std::uint8_t> list = TransferList(&frame, 1, reply, 8);
  // Changing the header value at byte 0 from 48 to 32 makes the list be refused with
  // invalid-parameter.
  list[0] = 32;  // the 32-bit layout in a 64-bit process
  std::uint32_t returned = 0;
  EXPECT_EQ(
      HubDeviceIoControl(ec, kIoctlSpbExecuteSequence, list.data(), 80, nullptr, 0, &returned), 0);
  EXPECT_EQ(HubGetLastError(), kHubErrorInvalidParameter);
  list = TransferList(&frame, 1, reply, 8);
  // A fresh list whose slot at byte 48 holds 2 instead of 1 is refused as well.
  list[48] = 2;  // second transfer writing
  EXPECT_EQ(
      HubDeviceIoControl(ec, kIoctlSpbExecuteSequence, list.data(), 80, nullptr, 0, &returned), 0);

  // Frames the EC does not know, and a device that is not the EC.
  EXPECT_FALSE(Exchange(ec, {0x42}, reply, 1));
  // The unknown frame 0x42 fails with the device I/O error.
  EXPECT_EQ(HubGetLastError(), kHubErrorIoDevice);
  const HubHandle codec = OpenConnection(ConnectionIdOf("\\_SB.PCI0.I2C3"));
  ASSERT_NE(codec, kHubInvalidHandle);
  // The other device at 0x66, on I2C3, does not answer EC frames.
  EXPECT_FALSE(Exchange(codec, {0xEC}, reply, 8));

  // No battery, no block.
  ASSERT_TRUE(TheMachine().SetBattery(0, false, nullptr));
  // With battery 0 removed the block frame 0x81 fails; the battery is put back afterwards.
  EXPECT_FALSE(Exchange(ec, {0x81}, reply, 8));
  ASSERT_TRUE(TheMachine().SetBattery(0, true, nullptr));

  // Names: unknown ids, upper-case digits and a wrong disposition are not found.
  EXPECT_EQ(OpenConnection(0x7F), kHubInvalidHandle);
  // Id 0x7F lies within the 0 to 127 range but has no connection, so opening it fails with
  // file-not-found.
  EXPECT_EQ(HubGetLastError(), kHubErrorFileNotFound);
  EXPECT_EQ(HubCreateFileA("\\\\.\\RESOURCE_HUB\\000000000000001F", 0, 0, kHubOpenExisting, 0),
            kHubInvalidHandle);
  // The hub name itself is refused when the disposition is 2 instead of kHubOpenExisting.
  EXPECT_EQ(HubCreateFileA("\\\\.\\RESOURCE_HUB", 0, 0, 2, 0), kHubInvalidHandle);
  HubCloseHandle(ec);
  HubCloseHandle(codec);
}

TEST_F(Hub, I2cFaultFailsEveryExchangeWithATimeout) {
  const HubHandle ec = OpenConnection(ConnectionIdOf("\\_SB.I2C1"));
  ASSERT_TRUE(TheMachine().SetFault(vnb::Fault::kI2cFail, true));
  std::uint8_t version[8];
  EXPECT_FALSE(Exchange(ec, {0xEC}, version, 8));
  // With the I2C fault on, every exchange fails with the semaphore-timeout error. Clearing the
  // fault lets the same handle work again.
  EXPECT_EQ(HubGetLastError(), kHubErrorSemTimeout);
  ASSERT_TRUE(TheMachine().SetFault(vnb::Fault::kI2cFail, false));
  EXPECT_TRUE(Exchange(ec, {0xEC}, version, 8));
  HubCloseHandle(ec);
}

TEST(HubProcess, ReportsA64BitProcess) {
  HubIsWow64ProcessFn isWow64 = HubLookupIsWow64Process();
  ASSERT_NE(isWow64, nullptr);
  // answer starts at 7 so the test can see the call write 0 into it.
  int answer = 7;
  EXPECT_NE(isWow64(HubGetCurrentProcess(), &answer), 0);
  EXPECT_EQ(answer, 0);
}

}  // namespace
}  // namespace vnbtest
