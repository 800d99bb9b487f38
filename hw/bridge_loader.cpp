/*
 * Loads the bridge library by the shared in-place-then-carried path, naming the res-folder file,
 * the carried resource and the bridge table's bind and clear functions.
 */
#include "hw/bridge_loader.h"

#include "abi/carried_libraries.h"
#include "hw/bridge_library.h"

namespace hw {

bool LoadBridgeLibrary(LibraryBinding& binding, std::string_view randomFileName) {
  const CarriedLibrary library{.inPlace = ResFolderPath("TesselDll.dll"),
                               .resourceId = contract::kBridgeLibraryResource,
                               .bind = BindBridgeLibrary,
                               .unbind = ClearBridgeLibrary};
  // On success the binding's unbind is ClearBridgeLibrary, so UnloadLibrary empties the table
  // before the module is freed.
  return LoadInPlaceOrCarried(binding, library, randomFileName);
}

}  // namespace hw
