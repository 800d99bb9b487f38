// The hot-key ACPI device's object as the object-creation service hands it out.
#include "vnb_test_support.h"

#include "abi/hotkey_device.h"
#include "vnb/com/hotkey_device.h"
#include "vnb/machine/ec_map.h"

#include <cstring>

namespace vnbtest {
namespace {

// Each test starts in window-com, the only profile that serves the class. provider is bound when
// the fixture is built, before SetUp runs.
class HotKeyDevice : public VnbTest {
 protected:
  void SetUp() override { UseProfile("window-com"); }
  const os::ObjectProvider& provider = *vnb::HotKeyDeviceProvider();
};

TEST_F(HotKeyDevice, ExecutesTheExchangeBufferAsTheWmiMethodDoes) {
  ASSERT_EQ(provider.initialize(), os::kOk);
  void* object = nullptr;
  ASSERT_EQ(
      provider.create(contract::kHotKeyDeviceClassId, contract::kHotKeyDeviceInterfaceId, &object),
      os::kOk);
  auto* device = static_cast<contract::IHotKeyAcpiDevice*>(object);

  // A 48-byte exchange buffer with its header filled in and the rest zero. The answer word comes
  // back little-endian in bytes 12 and 13 and is compared with battery index 1's remaining word.
  std::uint8_t buffer[48] = {48, 0, 2, 0, 48, 0, 0, 0, 1, 9, 0x16, 0x0F};
  std::uint32_t result = 0;
  ASSERT_EQ(device->ExecuteAcpiBuffer(buffer, &result), os::kOk);
  EXPECT_EQ(result, 1u);
  EXPECT_EQ(buffer[12] | buffer[13] << 8, ReadEcWord(vnb::ec::MapOf(1).remaining));

  std::uint8_t block[48] = {48, 0, 2, 0, 48, 0, 0, 0, 1, 11, 0x16, 0x22};
  ASSERT_EQ(device->ExecuteAcpiBuffer(block, &result), os::kOk);
  // The second request's answer is four characters starting at byte 16.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block + 16), 4), "PGD1");

  void* again = nullptr;
  // QueryInterface for the device interface returns the same object and adds a reference, which is
  // why the first Release answers 1 and the second 0.
  EXPECT_EQ(device->QueryInterface(contract::kHotKeyDeviceInterfaceId, &again), os::kOk);
  EXPECT_EQ(again, object);
  EXPECT_EQ(device->QueryInterface(contract::kHotKeyDeviceClassId, &again), os::kNoInterface);
  EXPECT_EQ(device->Release(), 1u);
  std::uint32_t information = 0;
  // The device still answers while one reference remains.
  EXPECT_EQ(device->GetDeviceInformation(&information), os::kOk);
  EXPECT_EQ(device->Release(), 0u);
}

TEST_F(HotKeyDevice, OnlyTheComProfileServesTheClass) {
  // object starts non-null so the test can see create clear it on failure.
  void* object = reinterpret_cast<void*>(1);
  // Passing the interface id as the class id is refused with kClassNotRegistered, even in
  // window-com.
  EXPECT_EQ(provider.create(contract::kHotKeyDeviceInterfaceId, contract::kHotKeyDeviceInterfaceId,
                            &object),
            os::kClassNotRegistered);
  EXPECT_EQ(object, nullptr);
  for (const char* profile : {"window-wmi", "window-noacpi", "mailbox"}) {
    UseProfile(profile);
    EXPECT_EQ(provider.create(contract::kHotKeyDeviceClassId, contract::kHotKeyDeviceInterfaceId,
                              &object),
              os::kClassNotRegistered)
        << profile;
  }
}

TEST_F(HotKeyDevice, InitialisationFailsWhileTheFaultIsOn) {
  ASSERT_TRUE(TheMachine().SetFault(vnb::Fault::kComInitFail, true));
  // Initialisation can be retried: once the fault is cleared, the next call succeeds.
  EXPECT_EQ(provider.initialize(), os::kFail);
  ASSERT_TRUE(TheMachine().SetFault(vnb::Fault::kComInitFail, false));
  EXPECT_EQ(provider.initialize(), os::kOk);
}

}  // namespace
}  // namespace vnbtest
