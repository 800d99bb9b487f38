/*
 * Maps device type 1 to CZyl0100, 2 to CZylWMI and anything else to null; a constructor's
 * ZylWrapperError reaches the caller unchanged.
 */
#include "hw/zyl_wrapper_factory.h"

#include "hw/zyl_0100.h"
#include "hw/zyl_wmi.h"

namespace hw {

std::unique_ptr<IZylWrapper> CreateZylWrapper(std::uint32_t deviceType) {
  switch (deviceType) {
    case 1:
      return std::make_unique<CZyl0100>();
    case 2:
      return std::make_unique<CZylWMI>();
    default:
      return nullptr;
  }
}

}  // namespace hw
