// The process-wide bridge function table: the five exports of "TesselDll.dll" the program
// uses, each empty until bound by name.
#pragma once

#include "abi/bridge_library.h"
#include "hw/export_binding.h"

namespace hw {

struct BridgeLibraryTable {
  BridgeGetEcRamFn GetECRAM = nullptr;
  BridgeReadEcRamFn ReadECRAM = nullptr;
  BridgeWriteEcRamFn WriteECRAM = nullptr;
  BridgeSetI2cDeviceFn SetI2CDevice = nullptr;
  BridgeReleaseEcRamFn ReleaseECRAM = nullptr;
};

BridgeLibraryTable& BridgeLibrary();

// Visits the five bound entries with their export names.
template <typename Visit>
void ForEachExport(BridgeLibraryTable& table, Visit&& visit) {
#define PACKWATCH_VISIT_BOUND(name, type) visit(table.name, #name);
  PACKWATCH_BRIDGE_LIBRARY_EXPORTS(PACKWATCH_VISIT_BOUND, PACKWATCH_EXPORT_SKIP)
#undef PACKWATCH_VISIT_BOUND
}

// Binds the five names; false (table left empty) when any is missing.
bool BindBridgeLibrary(SymbolLookup lookup, void* context);
void ClearBridgeLibrary();

}  // namespace hw
