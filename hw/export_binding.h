// One way to bind a run-time library's function table: every name of the table's export list
// through a lookup, all or none. Each table supplies ForEachExport(table, visit), written from its
// library's export list in abi/, which calls visit(entry, name) for every entry in list order.
#pragma once

#include <type_traits>

namespace hw {

// name -> address, or null when the library has no such export.
using SymbolLookup = void* (*)(void* context, const char* name);

// Fills `table` from `lookup`. When any name is missing the table is left empty and false
// returned: a call must never go through an empty entry.
template <typename Table>
bool BindExports(Table& table, SymbolLookup lookup, void* context) {
  Table bound{};
  bool complete = true;
  ForEachExport(bound, [&](auto& entry, const char* name) {
    void* address = lookup(context, name);
    if (address == nullptr) complete = false;
    entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(address);
  });
  table = complete ? bound : Table{};
  return complete;
}

}  // namespace hw
