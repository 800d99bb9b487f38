/*
 * Holds the process-wide bridge table and binds or empties it as a whole through BindExports.
 */
#include "hw/bridge_library.h"

namespace hw {

BridgeLibraryTable& BridgeLibrary() {
  static BridgeLibraryTable table;
  return table;
}

bool BindBridgeLibrary(SymbolLookup lookup, void* context) {
  return BindExports(BridgeLibrary(), lookup, context);
}

void ClearBridgeLibrary() { BridgeLibrary() = BridgeLibraryTable{}; }

}  // namespace hw
