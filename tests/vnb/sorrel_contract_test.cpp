// Sorrel.dll and its C runtime as the program loads them, and the WMI method "KWPB" over the
// firmware's ACPI exchange buffer.
#include "tests/support/profile_case.h"
#include "vnb_test_support.h"

#include "tests/support/scoped_folders.h"
#include "vnb/machine/ec_map.h"
#include "vnb/machine/machine_state.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace vnbtest {
namespace {

using SorrelContract = VnbTest;

// Each pass over PACKWATCH_ACPI_LIBRARY_EXPORTS takes one group. Entries in the first group only
// need to resolve. Entries in the second must resolve and return 0 when called with no arguments.
TEST_F(SorrelContract, ExportsTheTenNames) {
  Library library(BinPath("Sorrel.dll"));
  ASSERT_TRUE(library.loaded()) << library.error();
#define VNB_CHECK_CALLED(name, type) EXPECT_NE(library.Symbol(#name), nullptr) << #name;
  PACKWATCH_ACPI_LIBRARY_EXPORTS(VNB_CHECK_CALLED, PACKWATCH_EXPORT_SKIP)
#undef VNB_CHECK_CALLED
#define VNB_CHECK_UNUSED(name, type)                                 \
  {                                                                  \
    auto fn = reinterpret_cast<AcpiUnusedFn>(library.Symbol(#name)); \
    ASSERT_NE(fn, nullptr) << #name;                                 \
    EXPECT_EQ(fn(), 0u) << #name;                                    \
  }
  PACKWATCH_ACPI_LIBRARY_EXPORTS(PACKWATCH_EXPORT_SKIP, VNB_CHECK_UNUSED)
#undef VNB_CHECK_UNUSED
}

// Loads a copy from an empty temporary folder. On its own, dlopen must fail with an error naming
// msvcr100.dll; once the runtime is copied beside it, the same path must load. Each Library sits
// in its own block, so its handle is closed before the next attempt.
TEST_F(SorrelContract, LoadsOnlyWithItsRuntimeBesideIt) {
  const testing_support::TempFolder folder;
  const std::string dir = folder.path().string();
  std::filesystem::copy_file(BinPath("Sorrel.dll"), folder.path() / "Sorrel.dll");
  {
    Library alone(dir + "/Sorrel.dll");
    EXPECT_FALSE(alone.loaded());
    EXPECT_NE(alone.error().find("msvcr100.dll"), std::string::npos) << alone.error();
  }
  std::filesystem::copy_file(BinPath("msvcr100.dll"), folder.path() / "msvcr100.dll");
  {
    Library paired(dir + "/Sorrel.dll");
    EXPECT_TRUE(paired.loaded()) << paired.error();
  }
}

// The expected device type, and whether initialisation should return non-zero. Only zero against
// non-zero is compared, not the exact value.
struct DeviceCase {
  const char* profile;
  std::uint32_t type;
  std::uint32_t initialised;
};
PACKWATCH_PRINT_CASE_AS_PROFILE(DeviceCase)

class AcpiDevices : public VnbTest, public ::testing::WithParamInterface<DeviceCase> {};

// SetUp has already selected window-wmi, so the case's profile is applied before either call.
TEST_P(AcpiDevices, DeviceTypeAndInitialisationFollowTheProfile) {
  UseProfile(GetParam().profile);
  EXPECT_EQ(Sorrel().GetZYLACPIDeviceTypeEx(), GetParam().type);
  EXPECT_EQ(Sorrel().InitializeZYLACPIDeviceEx(0) != 0, GetParam().initialised != 0);
}

// For example, window-noacpi expects type 0 and a zero return from initialisation. ByProfile names
// the cases window_wmi, window_com, window_noacpi and alt_kl.
INSTANTIATE_TEST_SUITE_P(Profiles, AcpiDevices,
                         ::testing::Values(DeviceCase{"window-wmi", 2, 1},
                                           DeviceCase{"window-com", 1, 1},
                                           DeviceCase{"window-noacpi", 0, 0},
                                           DeviceCase{"alt-kl", 2, 1}),
                         ByProfile());

// Asks Brantel.dll to map 256 bytes at the physical address the WMI method handed out, and returns
// the linear pointer left in the block.
std::uint8_t* MapAcpiBuffer(std::uint32_t address) {
  EcMapBlock block{address, 0, 0, 0, 256};
  Brantel().MAPPHYSTOLIN(&block);
  return static_cast<std::uint8_t*>(EcMapBlockLinear(block));
}

// Clearing the 48 request bytes first stops an earlier reply from surviving into the next check.
// The selector, protocol and command go in bytes 8, 9 and 11, and replies are read from byte 12
// onward.
void Request(std::uint8_t* buffer, std::uint8_t selector, std::uint8_t protocol,
             std::uint8_t command) {
  std::memset(buffer, 0, 48);
  buffer[0] = 48;
  buffer[2] = 2;
  buffer[4] = 48;
  buffer[8] = selector;
  buffer[9] = protocol;
  buffer[10] = 0x16;
  buffer[11] = command;
}

// Called with address 0, the method puts the buffer's physical address in its result. Later calls
// pass that address and run the request written into the buffer in place. Word replies are
// little-endian in bytes 12 and 13 and are compared with battery map 1's EC words.
TEST_F(SorrelContract, WmiMethodExecutesTheExchangeBufferLikeTheEc) {
  std::uint32_t address = 0;
  ASSERT_EQ(Sorrel().One_WMIMethod_INTEx(kWmiMethodKwpb, 0, &address), 1u);
  ASSERT_NE(address, 0u);
  std::uint8_t* buffer = MapAcpiBuffer(address);
  ASSERT_NE(buffer, nullptr);
  const vnb::ec::BatteryMap& second = vnb::ec::MapOf(1);

  Request(buffer, 1, 9, 0x0D);
  std::uint32_t result = address;
  EXPECT_EQ(Sorrel().One_WMIMethod_INTEx(kWmiMethodKwpb, address, &result), 1u);
  EXPECT_EQ(result, address);
  EXPECT_EQ(buffer[13] << 8 | buffer[12], ReadEcWord(second.rsoc));

  Request(buffer, 1, 9, 0x17);  // cycle count: mirrored for battery 2 in the first layout
  Sorrel().One_WMIMethod_INTEx(kWmiMethodKwpb, address, &result);
  EXPECT_EQ(buffer[13] << 8 | buffer[12], ReadEcWord(second.cycleCount));

  // With protocol 7, only byte 12 carries a value, which must be at least 1; byte 13 stays 0.
  Request(buffer, 1, 7, 0x0C);
  Sorrel().One_WMIMethod_INTEx(kWmiMethodKwpb, address, &result);
  EXPECT_GE(buffer[12], 1);
  EXPECT_EQ(buffer[13], 0);

  // Block replies start at byte 16. Selectors 1 and 0 return different strings.
  Request(buffer, 1, 11, 0x21);
  Sorrel().One_WMIMethod_INTEx(kWmiMethodKwpb, address, &result);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer + 16), 7), "VX4S28B");
  Request(buffer, 0, 11, 0x22);
  Sorrel().One_WMIMethod_INTEx(kWmiMethodKwpb, address, &result);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer + 16), 4), "LTS0");

  // A request the battery cannot answer leaves cleared result bytes.
  Request(buffer, 3, 9, 0x0D);
  // Byte 12 is preset to a non-zero value, so the check shows that the method cleared it rather
  // than leaving it alone.
  buffer[12] = 0x77;
  Sorrel().One_WMIMethod_INTEx(kWmiMethodKwpb, address, &result);
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(buffer[12], 0);
}

// Refused in turn: a method id other than KWPB, an address the method never handed out, and the
// window-com profile, whose device type is 1.
TEST_F(SorrelContract, WmiMethodRefusesOtherNamesAddressesAndDevices) {
  std::uint32_t result = 0;
  EXPECT_EQ(Sorrel().One_WMIMethod_INTEx(0x41424344, 0, &result), 0u);
  EXPECT_EQ(Sorrel().One_WMIMethod_INTEx(kWmiMethodKwpb, 0x1234, &result), 0u);
  UseProfile("window-com");
  EXPECT_EQ(Sorrel().One_WMIMethod_INTEx(kWmiMethodKwpb, 0, &result), 0u);
}

}  // namespace
}  // namespace vnbtest
