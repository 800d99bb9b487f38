#include "tests/e2e/e2e_fixture.h"

#include "hw/acpi_library.h"
#include "hw/bridge_library.h"
#include "hw/bridge_loader.h"
#include "hw/ec_library.h"
#include "os/folders.h"
#include "os/object_service.h"
#include "resources/resource_table.h"

namespace e2e {

void E2eTest::SetUp() {
  // One machine per test process, reset to a profile by each test: what attaches to a machine
  // (the object provider linked into this test, a library that stays mapped) keeps attached to
  // it for the life of the process, as in the program.
  sandbox_ = std::make_unique<testing_support::MachineSandbox>("packwatch-e2e");
  os::RemovePrivateRunDirectory();
  hw::SetResourceFinder(resources::FindResource);
  ASSERT_NE(sandbox_->machine(), nullptr) << sandbox_->error();
}

void E2eTest::TearDown() {
  hw::UnloadAcpiLibrary(acpiLibrary_);
  if (driverLoaded_ && hw::EcLibrary().UnloadECDriver != nullptr) hw::EcLibrary().UnloadECDriver();
  hw::UnloadLibrary(ecLibrary_);
  hw::UnloadLibrary(bridge_);
  os::SetObjectProvider(nullptr);
  os::RemovePrivateRunDirectory();
  hw::SetResourceFinder(nullptr);
  sandbox_.reset();
}

void E2eTest::UseProfile(const char* profile) {
  const std::string error = sandbox_->FreezeAtProfile(profile);
  ASSERT_TRUE(error.empty()) << error;
}

bool E2eTest::ConnectI2c(const char* path) {
  if (!hw::LoadBridgeLibrary(bridge_, names_.bridge)) return false;
  if (hw::BridgeLibrary().GetECRAM() != 1) return false;
  hw::BridgeLibrary().SetI2CDevice(path, 0x66);
  std::uint8_t identify = 0xEC;
  std::uint8_t reply[8] = {};
  return hw::BridgeLibrary().ReadECRAM(&identify, 1, reply, sizeof reply) == 1;
}

void E2eTest::LoadEcLibraryAndDriver() {
  ASSERT_TRUE(hw::LoadEcLibrary(ecLibrary_, names_.ecLibrary));
  ASSERT_NE(hw::EcLibrary().LoadECDriver(), 0u);
  driverLoaded_ = true;
}

}  // namespace e2e
