/*
 * Answers the EC queries through the SMI mailbox: each query sends one EC-class function code, and
 * the reply is read at the block's result offset. Byte reads and writes go straight to EC RAM
 * instead.
 */
#include "hw/ec_basic_generic.h"

#include "hw/ec_calls.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace hw {

// Every field but class and function keeps its MailboxCommand default.
void EcBasicGeneric::Run(std::uint16_t function) {
  MailboxCommand command;
  command.commandClass = mailbox::kClassEc;
  command.function = function;
  RunMailboxCommand(mailbox, command);
}

std::uint8_t EcBasicGeneric::GetEcState() {
  Run(mailbox::ec_function::kReady);
  return MailboxResultByte(mailbox);
}

std::uint16_t EcBasicGeneric::GetChipId() {
  Run(mailbox::ec_function::kChipId);
  // The first result byte is the high half: swap the pair in the block, then take the word.
  std::uint8_t* bytes = MailboxBytes(mailbox) + mailbox::kResultOffset;
  // The swap changes the mailbox block itself: result bytes 0x55 0x70 become 0x70 0x55, which read
  // little-endian as 0x5570.
  std::swap(bytes[0], bytes[1]);
  return MailboxResultWord(mailbox);
}

std::uint8_t EcBasicGeneric::GetChipRevision() {
  Run(mailbox::ec_function::kChipRevision);
  return MailboxResultByte(mailbox);
}

char* EcBasicGeneric::GetVersionString(char* out) {
  Run(mailbox::ec_function::kVersion);
  const auto* result =
      reinterpret_cast<const char*>(MailboxBytes(mailbox) + mailbox::kResultOffset);
  std::memset(versionText, 0, sizeof versionText);
  // At most six result bytes are taken; `%.31s` then caps the copy into `out` at 31 characters.
  std::strncpy(versionText, result, 6);
  std::snprintf(out, kVersionBufferSize, "%.31s", versionText);
  return out;
}

std::uint8_t EcBasicGeneric::ReadByte(std::uint16_t address) { return EcRamRead(address); }

void EcBasicGeneric::WriteByte(std::uint16_t address, std::uint8_t value) {
  EcRamWrite(address, value);
}

}  // namespace hw
