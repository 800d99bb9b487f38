// Binary interface of the ACPI/WMI method library "Sorrel.dll" (C linkage, ten exports) and
// the one list of their names.
#pragma once

#include "abi/export_list.h"
#include "abi/smbus.h"

#include <cstddef>
#include <cstdint>

extern "C" {

// 1 or 2 select the ACPI wrapper flavour; anything else: none.
using AcpiGetDeviceTypeFn = std::uint32_t (*)();
// Non-zero: the ACPI functions are available.
using AcpiInitializeFn = std::uint32_t (*)(std::uint32_t argument);
// Runs the WMI method (name = four characters, first in the low byte) with one integer
// argument and writes its integer result. Returns non-zero when the method ran.
using AcpiOneWmiMethodIntFn = std::uint32_t (*)(std::uint32_t methodName, std::uint32_t argument,
                                                std::uint32_t* result);
// Exports the program binds but never calls.
using AcpiUnusedFn = std::uint32_t (*)();

}  // extern "C"

// "KWPB" as a little-endian u32.
inline constexpr std::uint32_t kWmiMethodKwpb =
    'K' | ('W' << 8) | ('P' << 16) | (static_cast<std::uint32_t>('B') << 24);

// The 48-byte exchange buffer the method (and the hot-key device's object) executes in place:
// one SMBus read of a battery, then its answer in the same bytes. Multi-byte fields are
// little-endian.
inline constexpr std::size_t kAcpiBufferSize = 48;
// The header: three words the caller writes before every request.
inline constexpr std::size_t kAcpiHeaderSizeOffset = 0;  // the buffer's size
inline constexpr std::size_t kAcpiHeaderKindOffset = 2;
inline constexpr std::uint16_t kAcpiHeaderKind = 2;
inline constexpr std::size_t kAcpiHeaderLengthOffset = 4;  // the buffer's size again
// The request: the battery's SMBus selector, an SMBus protocol number (abi/smbus.h), the slave
// address and the slave's command code.
inline constexpr std::size_t kAcpiSelectorOffset = 8;
inline constexpr std::size_t kAcpiProtocolOffset = 9;
inline constexpr std::size_t kAcpiSlaveOffset = 10;
inline constexpr std::size_t kAcpiCommandOffset = 11;
// The answer: a byte, or a word's low byte then its high byte; a block's data from offset 16.
inline constexpr std::size_t kAcpiResultOffset = 12;
inline constexpr std::size_t kAcpiBlockOffset = 16;

// Every export of "Sorrel.dll", in binding order: CALLED(name, type) for the three the program
// calls, UNUSED(name, type) for the seven it binds but never calls.
// clang-format off
#define PACKWATCH_ACPI_LIBRARY_EXPORTS(CALLED, UNUSED)                                        \
  CALLED(GetZYLACPIDeviceTypeEx, AcpiGetDeviceTypeFn)                                         \
  CALLED(InitializeZYLACPIDeviceEx, AcpiInitializeFn)                                         \
  CALLED(One_WMIMethod_INTEx, AcpiOneWmiMethodIntFn)                                          \
  UNUSED(UninitializeZYLACPIDeviceEx, AcpiUnusedFn) UNUSED(None_MethodEx, AcpiUnusedFn)       \
  UNUSED(One_Method_INTEx, AcpiUnusedFn) UNUSED(None_WMIMethodEx, AcpiUnusedFn)               \
  UNUSED(Two_WMIMethod_INTEx, AcpiUnusedFn) UNUSED(General_WMIMethod_INTEx, AcpiUnusedFn)     \
  UNUSED(GetZYLACPIDeviceInformationEx, AcpiUnusedFn)
// clang-format on
