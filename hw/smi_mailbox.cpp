/*
 * Finds and drives the SMI mailbox, a block inside a physical memory area whose address is found
 * through a table that CMOS points to. LocateSmiMailbox reads the CMOS bank, reads the area
 * pointer from physical memory, maps the area and checks its signature. RunMailboxCommand clears
 * and fills the command fields in the returned block and starts the SMI with a port write; the
 * result readers then take little-endian values at the result offset.
 */
#include "hw/smi_mailbox.h"

#include "hw/ec_calls.h"
#include "hw/ec_library.h"

#include <cstdlib>
#include <cstring>

namespace hw {
namespace {

// Little-endian: 0x1234 is stored as 0x34, then 0x12.
void PutWord(std::uint8_t* bytes, std::size_t offset, std::uint16_t value) {
  bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
  bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint32_t LittleEndian32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
         (static_cast<std::uint32_t>(bytes[2]) << 16) |
         (static_cast<std::uint32_t>(bytes[3]) << 24);
}

}  // namespace

std::uint8_t* MailboxBytes(SmiMailbox* mailbox) { return reinterpret_cast<std::uint8_t*>(mailbox); }

void RunMailboxCommand(SmiMailbox* mailbox, const MailboxCommand& command) {
  std::uint8_t* bytes = MailboxBytes(mailbox);
  // Only the first clearUpTo bytes are zeroed before the fields are written; the port write comes
  // last, once the command is complete.
  std::memset(bytes, 0, command.clearUpTo);
  PutWord(bytes, mailbox::kHeaderOffset, mailbox::kHeader);
  PutWord(bytes, mailbox::kClassOffset, command.commandClass);
  PutWord(bytes, mailbox::kFunctionOffset, command.function);
  bytes[mailbox::kBatteryOffset] = command.batteryIndex;
  bytes[mailbox::kDirectionOffset] = command.direction;
  PutWord(bytes, mailbox::kArgumentOffset, command.argument);
  EcPortWrite8(mailbox::kSmiPort, mailbox::kSmiRun);
}

std::uint8_t MailboxResultByte(SmiMailbox* mailbox) {
  return MailboxBytes(mailbox)[mailbox::kResultOffset];
}

std::uint16_t MailboxResultWord(SmiMailbox* mailbox) {
  const std::uint8_t* bytes = MailboxBytes(mailbox) + mailbox::kResultOffset;
  return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

SmiMailbox* LocateSmiMailbox() {
  const EcLibraryTable& ec = EcLibrary();
  // Without all four entries the mailbox cannot be found, and null is returned.
  if (ec.IndexIO == nullptr || ec.ReadPhyMemory == nullptr || ec.MAPPHYSTOLIN == nullptr ||
      ec.UNMAPPHYSADDR == nullptr) {
    return nullptr;
  }
  std::uint8_t cmos[kCmosBankSize] = {};
  ec.IndexIO(mailbox::kCmosIndexPort, mailbox::kCmosDataPort, cmos);
  // The table pointer is a little-endian word at kCmosTablePointer in the CMOS bytes.
  const std::uint32_t tablePointer = LittleEndian32(cmos + mailbox::kCmosTablePointer);

  EcBufferDescriptor descriptor{static_cast<std::uint8_t*>(std::calloc(4, 1)), 4};
  if (descriptor.data == nullptr) return nullptr;
  ec.ReadPhyMemory(&descriptor, tablePointer + mailbox::kTableAreaPointer, 0, 4);
  // The read counts only while the descriptor still holds four bytes; a short read or a zero area
  // means no mailbox.
  const std::uint32_t area = descriptor.size >= 4 ? LittleEndian32(descriptor.data) : 0;
  std::free(descriptor.data);
  if (area == 0) return nullptr;

  EcMapBlock map{};
  map.physicalLow = area;
  map.length = mailbox::kAreaSize;
  ec.MAPPHYSTOLIN(&map);
  auto* linear = static_cast<std::uint8_t*>(EcMapBlockLinear(map));
  if (linear == nullptr) return nullptr;
  // A mapped area without the signature is unmapped again and gives no mailbox.
  if (std::memcmp(linear, mailbox::kAreaSignature, mailbox::kAreaSignatureLength) != 0) {
    ec.UNMAPPHYSADDR(&map);
    return nullptr;
  }
  // The mapping stays for the life of the process.
  return reinterpret_cast<SmiMailbox*>(linear + mailbox::kBlockOffset);
}

}  // namespace hw
