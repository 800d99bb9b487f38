// The process-wide EC library function table: one entry per export of "Brantel.dll", each
// empty until bound by name.
#pragma once

#include "abi/ec_library.h"
#include "hw/export_binding.h"

#include <cstddef>
#include <span>
#include <string_view>

namespace hw {

struct EcLibraryTable {
  EcLoadDriverFn LoadECDriver = nullptr;
  EcUnloadDriverFn UnloadECDriver = nullptr;
  EcSetBufResizeCallbackFn SetBufResizeCallback = nullptr;
  EcMemFn ECMem3r = nullptr;
  EcMemFn ECMem3w = nullptr;
  EcMemFn RomRead = nullptr;
  EcExtCmdFn Ext3rdCmd = nullptr;
  EcIoWrite8Fn IOWrite8 = nullptr;
  EcIndexIoFn IndexIO = nullptr;
  EcReadPhyMemoryFn ReadPhyMemory = nullptr;
  EcMapFn MAPPHYSTOLIN = nullptr;
  EcMapFn UNMAPPHYSADDR = nullptr;
  // Bound but never called; kept so a library that lacks one of them is still noticed.
  EcUnusedFn unused[57] = {};
};

// The one table of the process.
EcLibraryTable& EcLibrary();

// Export names of the entries that are called, in table order.
std::span<const std::string_view> EcLibraryCalledNames();
// Export names of the entries that are bound but never called, in the order of `unused`.
std::span<const std::string_view> EcLibraryUnusedNames();

// Visits every entry with its export name, in the order of PACKWATCH_EC_LIBRARY_EXPORTS.
template <typename Visit>
void ForEachExport(EcLibraryTable& table, Visit&& visit) {
  std::size_t slot = 0;
#define PACKWATCH_VISIT_CALLED(name, type) visit(table.name, #name);
#define PACKWATCH_VISIT_UNUSED(name, type) visit(table.unused[slot++], #name);
  PACKWATCH_EC_LIBRARY_EXPORTS(PACKWATCH_VISIT_CALLED, PACKWATCH_VISIT_UNUSED)
#undef PACKWATCH_VISIT_CALLED
#undef PACKWATCH_VISIT_UNUSED
}

// Binds every name through `lookup`; false, leaving the table empty, when any is missing.
bool BindEcLibrary(SymbolLookup lookup, void* context);
void ClearEcLibrary();

// Fills the descriptor's storage anew: size newSize, 0xCD filler, old bytes kept.
// Registered with SetBufResizeCallback after binding.
extern "C" void EcBufferResize(EcBufferDescriptor* descriptor, std::uint32_t newSize);

}  // namespace hw
