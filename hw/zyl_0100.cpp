/*
 * Makes the hot-key device flavour. The constructor initialises the object-creation service and
 * points acpiBuffer at buffer_. Each Execute() creates a fresh device object, hands it that buffer
 * and releases it. The destructor undoes the initialisation.
 */
#include "hw/zyl_0100.h"

#include "abi/hotkey_device.h"
#include "hw/zyl_wrapper_factory.h"
#include "os/object_service.h"

namespace hw {

CZyl0100::CZyl0100() {
  if (!os::Succeeded(os::Initialize())) throw ZylWrapperError(kCoInitializeFailText);
  acpiBuffer = buffer_.data();
}

CZyl0100::~CZyl0100() {
  acpiBuffer = nullptr;
  os::Uninitialize();
}

std::uint32_t CZyl0100::Execute() {
  void* object = nullptr;
  if (!os::Succeeded(os::CreateInstance(contract::kHotKeyDeviceClassId,
                                        contract::kHotKeyDeviceInterfaceId, &object)) ||
      object == nullptr) {
    return 0;
  }
  auto* device = static_cast<contract::IHotKeyAcpiDevice*>(object);
  std::uint32_t result = 0;
  device->ExecuteAcpiBuffer(acpiBuffer, &result);
  device->Release();
  return result;
}

}  // namespace hw
