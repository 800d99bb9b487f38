// Binary interface of the EC port-I/O library "Brantel.dll": the parameter blocks, the
// signature of every export and the one list of export names. The program binds these by name at
// run time; the library implements them with C linkage.
#pragma once

#include "abi/export_list.h"
#include "abi/smbus.h"

#include <cstddef>
#include <cstdint>

extern "C" {

// {data, size}: storage the library may grow through the registered resize callback.
struct EcBufferDescriptor {
  std::uint8_t* data;
  std::uint32_t size;
};

// Gives the descriptor new storage of newSize bytes filled with 0xCD, keeps the first
// min(old, new) bytes and frees the old storage.
using EcBufResizeCallback = void (*)(EcBufferDescriptor* descriptor, std::uint32_t newSize);

// ECMem3r / RomRead: address in, one byte out at offset 4.
// ECMem3w: address in, value at offset 4 (only its low byte is written).
struct EcMemBlock {
  std::uint16_t address;
  std::uint8_t reserved[2];
  union {
    std::uint8_t data;
    std::uint32_t value;
  };
};
static_assert(offsetof(EcMemBlock, address) == 0);
static_assert(offsetof(EcMemBlock, data) == 4);
static_assert(offsetof(EcMemBlock, value) == 4);
static_assert(sizeof(EcMemBlock) == 8);

// Ext3rdCmd: command, bytes to write, bytes to read, then the bytes from offset 3. The bytes
// read replace the written ones from offset 3.
inline constexpr std::size_t kExtCmdDataSize = 32;
struct EcExtCmdBlock {
  std::uint8_t command;
  std::uint8_t writeCount;
  std::uint8_t readCount;
  std::uint8_t data[kExtCmdDataSize];
};
static_assert(offsetof(EcExtCmdBlock, data) == 3);

}  // extern "C"

// Ext3rdCmd command numbers.
// Version re-read: writes kExtCmdVersionIndexBase + n, reads character n of the version text
// (0 past its end).
inline constexpr std::uint8_t kExtCmdVersionReread = 0xBB;
inline constexpr std::uint8_t kExtCmdVersionIndexBase = 0x20;
// The EC's SMBus host controller: write a register (register, value), read a register
// (register in, one byte out), start the transaction the registers describe.
inline constexpr std::uint8_t kExtCmdSmbusWriteRegister = 0x9B;
inline constexpr std::uint8_t kExtCmdSmbusReadRegister = 0x9A;
inline constexpr std::uint8_t kExtCmdSmbusStart = 0x9C;

// Registers of the EC's SMBus host controller.
inline constexpr std::uint8_t kEcSmbusProtocol = 0x18;  // an SMBus protocol number (abi/smbus.h)
inline constexpr std::uint8_t kEcSmbusStatus = 0x19;    // kEcSmbusStatusDone | kEcSmbusStatusError
inline constexpr std::uint8_t kEcSmbusAddress = 0x1A;   // the slave address
inline constexpr std::uint8_t kEcSmbusCommand = 0x1B;   // the slave's command code
inline constexpr std::uint8_t kEcSmbusDataLow = 0x1C;   // the result byte, or a word's low byte
inline constexpr std::uint8_t kEcSmbusDataHigh = 0x1D;  // a word's high byte
inline constexpr std::uint8_t kEcSmbusStatusDone = 0x80;
inline constexpr std::uint8_t kEcSmbusStatusError = 0x10;

extern "C" {

// MAPPHYSTOLIN / UNMAPPHYSADDR. The linear address comes out as 32 bits at offset 8; a
// 64-bit process takes the following reserved word as its high half.
struct EcMapBlock {
  std::uint32_t physicalLow;
  std::uint32_t physicalHigh;
  std::uint32_t linearLow;
  std::uint32_t linearHigh;
  std::uint32_t length;
};
static_assert(offsetof(EcMapBlock, linearLow) == 8);
static_assert(offsetof(EcMapBlock, linearHigh) == 12);
static_assert(offsetof(EcMapBlock, length) == 16);
static_assert(sizeof(EcMapBlock) == 20);

inline void* EcMapBlockLinear(const EcMapBlock& block) {
  return reinterpret_cast<void*>(static_cast<std::uintptr_t>(
      (static_cast<std::uint64_t>(block.linearHigh) << 32) | block.linearLow));
}

// LoadECDriver: 0 = failure, 1 = direct port I/O, other = address of the firmware's WMI buffer.
using EcLoadDriverFn = std::uint32_t (*)();
using EcUnloadDriverFn = void (*)();
using EcSetBufResizeCallbackFn = void (*)(EcBufResizeCallback callback);
using EcMemFn = void (*)(EcMemBlock* block);        // ECMem3r, ECMem3w, RomRead
using EcExtCmdFn = void (*)(EcExtCmdBlock* block);  // Ext3rdCmd
using EcIoWrite8Fn = void (*)(std::uint16_t port, std::uint8_t value);
// Fills the 288-byte buffer with the bank behind the index/data port pair, one byte per index.
using EcIndexIoFn = void (*)(std::uint16_t indexPort, std::uint16_t dataPort, std::uint8_t* buffer);
using EcReadPhyMemoryFn = void (*)(EcBufferDescriptor* descriptor, std::uint32_t addressLow,
                                   std::uint32_t addressHigh, std::uint32_t length);
using EcMapFn = void (*)(EcMapBlock* block);  // MAPPHYSTOLIN, UNMAPPHYSADDR
// Exports the program binds but never calls.
using EcUnusedFn = std::uint32_t (*)();

}  // extern "C"

inline constexpr std::size_t kCmosBankSize = 288;

// Every export of "Brantel.dll", in binding order: CALLED(name, type) for the names the program
// calls, UNUSED(name, type) for the names it binds but never calls (all of type EcUnusedFn).
// The binder, the library and the tests all expand this one list.
// clang-format off
#define PACKWATCH_EC_LIBRARY_EXPORTS(CALLED, UNUSED)                                               \
  CALLED(LoadECDriver, EcLoadDriverFn)                                                             \
  CALLED(UnloadECDriver, EcUnloadDriverFn)                                                         \
  CALLED(SetBufResizeCallback, EcSetBufResizeCallbackFn)                                           \
  CALLED(ECMem3r, EcMemFn)                                                                         \
  CALLED(ECMem3w, EcMemFn)                                                                         \
  CALLED(RomRead, EcMemFn)                                                                         \
  CALLED(Ext3rdCmd, EcExtCmdFn)                                                                    \
  CALLED(IOWrite8, EcIoWrite8Fn)                                                                   \
  CALLED(IndexIO, EcIndexIoFn)                                                                     \
  CALLED(ReadPhyMemory, EcReadPhyMemoryFn)                                                         \
  CALLED(MAPPHYSTOLIN, EcMapFn)                                                                    \
  CALLED(UNMAPPHYSADDR, EcMapFn)                                                                   \
  UNUSED(IOWrite32, EcUnusedFn) UNUSED(IOWrite16, EcUnusedFn) UNUSED(IORead32, EcUnusedFn)         \
  UNUSED(IORead16, EcUnusedFn) UNUSED(IORead8, EcUnusedFn) UNUSED(WritePhyMemory, EcUnusedFn)      \
  UNUSED(MMIORead8, EcUnusedFn) UNUSED(MMIORead16, EcUnusedFn) UNUSED(MMIORead32, EcUnusedFn)      \
  UNUSED(MMIORead64, EcUnusedFn) UNUSED(MMIOWrite8, EcUnusedFn) UNUSED(MMIOWrite16, EcUnusedFn)    \
  UNUSED(MMIOWrite32, EcUnusedFn) UNUSED(MMIOWrite64, EcUnusedFn) UNUSED(RomRead6064, EcUnusedFn)  \
  UNUSED(ECMemr, EcUnusedFn) UNUSED(ECMemw, EcUnusedFn) UNUSED(Ext60Cmd, EcUnusedFn)               \
  UNUSED(EcB6Cmd, EcUnusedFn) UNUSED(Ext62Cmd, EcUnusedFn) UNUSED(ReadReg256Byte, EcUnusedFn)      \
  UNUSED(InitRegAddr, EcUnusedFn) UNUSED(ReadTbl, EcUnusedFn) UNUSED(InitTableAddr, EcUnusedFn)    \
  UNUSED(ReadTableReg, EcUnusedFn) UNUSED(ReadReg, EcUnusedFn) UNUSED(torpm_s, EcUnusedFn)         \
  UNUSED(torpm, EcUnusedFn) UNUSED(GetRev, EcUnusedFn) UNUSED(GetTmp, EcUnusedFn)                  \
  UNUSED(GetFan, EcUnusedFn) UNUSED(GetBatt, EcUnusedFn) UNUSED(GetFanStatus, EcUnusedFn)          \
  UNUSED(GetOthers, EcUnusedFn) UNUSED(SetTmp0Offset, EcUnusedFn)                                  \
  UNUSED(SetTmp1Offset, EcUnusedFn) UNUSED(SetFan0Stage, EcUnusedFn)                               \
  UNUSED(SetFan1Stage, EcUnusedFn) UNUSED(SetFan0StageMax, EcUnusedFn)                             \
  UNUSED(SetFan1StageMax, EcUnusedFn) UNUSED(GetAll, EcUnusedFn) UNUSED(ADCInit, EcUnusedFn)       \
  UNUSED(ADCInitCH, EcUnusedFn) UNUSED(ADCGet, EcUnusedFn) UNUSED(DACInit, EcUnusedFn)             \
  UNUSED(DACGet, EcUnusedFn) UNUSED(DACSet, EcUnusedFn) UNUSED(ReadPCI, EcUnusedFn)                \
  UNUSED(ReadPCIe, EcUnusedFn) UNUSED(EnumPCI, EcUnusedFn) UNUSED(CPUCommand, EcUnusedFn)          \
  UNUSED(SetMemBase, EcUnusedFn) UNUSED(ReadMem, EcUnusedFn) UNUSED(ReadMemBuf, EcUnusedFn)        \
  UNUSED(Compare2, EcUnusedFn) UNUSED(ToPciCFG, EcUnusedFn) UNUSED(ToPcieCFG, EcUnusedFn)
// clang-format on
