// The firmware's SMI mailbox: a 32-byte command block 8 bytes into a 512-byte physical area
// that begins with "$ECMA$". The firmware executes the block when 0xAA is written to the
// software SMI port 0xB2; it reports no status.
#pragma once

#include "abi/firmware_mailbox.h"

#include <cstddef>
#include <cstdint>

namespace hw {

struct SmiMailbox {
  std::uint8_t bytes[mailbox::kBlockSize];  // results may run past the block, into the area
};

struct MailboxCommand {
  std::uint16_t commandClass = mailbox::kClassEc;
  std::uint16_t function = 0;
  std::uint8_t batteryIndex = 0;
  std::uint8_t direction = mailbox::kGet;
  std::uint16_t argument = 0;
  // Name functions read past the block: their result bytes 24..33 are cleared too, so a
  // firmware that fills fewer never leaves the previous command's bytes behind.
  std::size_t clearUpTo = sizeof(SmiMailbox);
};

// Clears, fills and triggers one command; the result is then at offset 24.
void RunMailboxCommand(SmiMailbox* mailbox, const MailboxCommand& command);

std::uint8_t* MailboxBytes(SmiMailbox* mailbox);
std::uint8_t MailboxResultByte(SmiMailbox* mailbox);
std::uint16_t MailboxResultWord(SmiMailbox* mailbox);

// Finds the mailbox through the upper CMOS bank and the firmware's pointer; null when the
// pointer is 0, the area is not marked "$ECMA$", or the EC library is not bound.
SmiMailbox* LocateSmiMailbox();

}  // namespace hw
