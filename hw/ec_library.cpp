/*
 * Owns the EC library's process-wide table and two name lists expanded from the same export list
 * ForEachExport uses, so the lists follow table order. Binding goes all or none through
 * BindExports. EcBufferResize is the buffer-resize callback handed to the library after binding.
 */
#include "hw/ec_library.h"

#include <array>
#include <cstdlib>
#include <cstring>

namespace hw {
namespace {

constexpr std::string_view kCalledNames[] = {
    PACKWATCH_EC_LIBRARY_EXPORTS(PACKWATCH_EXPORT_NAME, PACKWATCH_EXPORT_SKIP)};
constexpr std::string_view kUnusedNames[] = {
    PACKWATCH_EC_LIBRARY_EXPORTS(PACKWATCH_EXPORT_SKIP, PACKWATCH_EXPORT_NAME)};

// The unused name list and the table's unused array must have the same length.
static_assert(std::size(kUnusedNames) == std::size(EcLibraryTable{}.unused));

}  // namespace

EcLibraryTable& EcLibrary() {
  static EcLibraryTable table;
  return table;
}

std::span<const std::string_view> EcLibraryCalledNames() { return kCalledNames; }
std::span<const std::string_view> EcLibraryUnusedNames() { return kUnusedNames; }

bool BindEcLibrary(SymbolLookup lookup, void* context) {
  return BindExports(EcLibrary(), lookup, context);
}

void ClearEcLibrary() { EcLibrary() = EcLibraryTable{}; }

extern "C" void EcBufferResize(EcBufferDescriptor* descriptor, std::uint32_t newSize) {
  if (descriptor == nullptr) return;
  // A zero size asks for one byte, since malloc(0) may return null and would look like a failure.
  auto* storage = static_cast<std::uint8_t*>(std::malloc(newSize == 0 ? 1 : newSize));
  if (storage == nullptr) return;  // keep the old storage rather than lose it
  // Bytes past the old size stay 0xCD: growing 4 bytes to 8 copies bytes 0–3 and leaves 4–7 as
  // 0xCD; shrinking copies only newSize bytes.
  std::memset(storage, 0xCD, newSize);
  if (descriptor->data != nullptr) {
    std::memcpy(storage, descriptor->data, std::min(descriptor->size, newSize));
    std::free(descriptor->data);
  }
  descriptor->data = storage;
  descriptor->size = newSize;
}

}  // namespace hw
