/*
 * Both flavours share this request path. Request() rebuilds the whole exchange buffer for one
 * Smart Battery read and calls the flavour's Execute(). The three read methods then take their
 * result out of that same buffer once Execute() has returned.
 */
#include "hw/zyl_wrapper.h"

#include <algorithm>
#include <cstring>

namespace hw {
namespace {

// Stores the value little-endian: 48 is written as 0x30, then 0x00.
void PutWord(std::uint8_t* bytes, std::size_t offset, std::uint16_t value) {
  bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
  bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

bool IZylWrapper::Request(std::uint8_t selector, std::uint8_t protocol, std::uint8_t command) {
  if (acpiBuffer == nullptr) return false;
  // Clearing first means a result byte the firmware does not touch reads as zero rather than as
  // the previous request's value.
  std::memset(acpiBuffer, 0, kAcpiBufferSize);
  PutWord(acpiBuffer, kAcpiHeaderSizeOffset, kAcpiBufferSize);
  PutWord(acpiBuffer, kAcpiHeaderKindOffset, kAcpiHeaderKind);
  PutWord(acpiBuffer, kAcpiHeaderLengthOffset, kAcpiBufferSize);
  acpiBuffer[kAcpiSelectorOffset] = selector;
  acpiBuffer[kAcpiProtocolOffset] = protocol;
  acpiBuffer[kAcpiSlaveOffset] = kSmartBatteryAddress;
  acpiBuffer[kAcpiCommandOffset] = command;
  Execute();  // the method's own result says nothing about the read
  return true;
}

std::uint8_t IZylWrapper::SmbusReadByte(std::uint8_t selector, std::uint8_t command) {
  if (!Request(selector, kSmbusProtocolReadByte, command)) return 0;
  return acpiBuffer[kAcpiResultOffset];
}

std::uint16_t IZylWrapper::SmbusReadWord(std::uint8_t selector, std::uint8_t command) {
  if (!Request(selector, kSmbusProtocolReadWord, command)) return 0;
  // Low byte first: result bytes 0x34 and 0x12 give 0x1234.
  return static_cast<std::uint16_t>(acpiBuffer[kAcpiResultOffset + 1] * 256 +
                                    acpiBuffer[kAcpiResultOffset]);
}

void IZylWrapper::SmbusReadBlock(std::uint8_t selector, std::uint8_t command,
                                 std::uint8_t* destination, std::size_t n) {
  if (!Request(selector, kSmbusProtocolReadBlock, command)) return;
  // A request longer than the bytes after the block offset is cut to them, and the rest of
  // destination keeps its old contents.
  std::memcpy(destination, acpiBuffer + kAcpiBlockOffset,
              std::min(n, kAcpiBufferSize - kAcpiBlockOffset));
}

}  // namespace hw
