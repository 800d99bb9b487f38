/*
 * Tests the SMBus helpers of IZylWrapper through a subclass whose Execute stands in for the
 * firmware method. The base builds a request in acpiBuffer. Execute saves a copy of it, then
 * overwrites every byte from 12 onward with a scripted answer, so the 12-byte header stays as
 * sent. The tests check the header for each protocol, where word, byte and block results are taken
 * from, and what happens when acpiBuffer is null.
 */
#include "hw/zyl_wrapper.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace {

// A wrapper whose method answers from a prepared buffer and records the request it saw.
class ScriptedWrapper : public hw::IZylWrapper {
 public:
  // acpiBuffer points into this object's own storage, so the base's request and the scripted
  // answer share one buffer.
  ScriptedWrapper() { acpiBuffer = storage.data(); }
  std::uint32_t Execute() override {
    std::memcpy(request.data(), acpiBuffer, request.size());
    for (std::size_t i = 12; i < kAcpiBufferSize; ++i)
      acpiBuffer[i] = static_cast<std::uint8_t>(answer[i]);
    // The read results are expected from the buffer, not from this return value.
    return 0xDEAD;
  }
  std::array<std::uint8_t, kAcpiBufferSize> storage{}, request{}, answer{};
};

TEST(ZylWrapper, RequestsCarryTheExchangeHeader) {
  ScriptedWrapper wrapper;
  // The 0xEE fill stands for leftovers from an earlier call. Byte 40 must read 0 afterwards, so
  // the request is cleared before it is built.
  wrapper.storage.fill(0xEE);  // leftovers must be cleared
  wrapper.answer[12] = 0x34;
  wrapper.answer[13] = 0x12;
  // The word comes from answer bytes 12 and 13, low byte first: 0x34 then 0x12 give 0x1234.
  EXPECT_EQ(wrapper.SmbusReadWord(1, 0x0B), 0x1234);
  // Byte 8 carries the bus and byte 11 the command, while byte 9 names the protocol: 9 for a word,
  // 7 for a byte, and 11 for a block.
  const std::uint8_t header[12] = {48, 0, 2, 0, 48, 0, 0, 0, 1, 9, 0x16, 0x0B};
  EXPECT_EQ(std::memcmp(wrapper.request.data(), header, 12), 0);
  EXPECT_EQ(wrapper.request[40], 0);
  EXPECT_EQ(wrapper.SmbusReadByte(2, 0x0C), 0x34);
  EXPECT_EQ(wrapper.request[8], 2);
  EXPECT_EQ(wrapper.request[9], 7);
}

TEST(ZylWrapper, BlockCopiesFromOffsetSixteen) {
  ScriptedWrapper wrapper;
  for (std::size_t i = 0; i < kAcpiBufferSize; ++i)
    wrapper.answer[i] = static_cast<std::uint8_t>(i);
  std::uint8_t destination[8] = {};
  wrapper.SmbusReadBlock(1, 0x21, destination, 7);
  EXPECT_EQ(wrapper.request[9], 11);
  // answer[i] is i, so the seven bytes asked for are 16 to 22. The eighth destination byte stays 0
  // because no more than the length is copied.
  const std::uint8_t expected[8] = {16, 17, 18, 19, 20, 21, 22, 0};
  EXPECT_EQ(std::memcmp(destination, expected, 8), 0);
}

TEST(ZylWrapper, NoBufferReadsZeroAndCopiesNothing) {
  ScriptedWrapper wrapper;
  wrapper.acpiBuffer = nullptr;
  EXPECT_EQ(wrapper.SmbusReadWord(1, 0x0B), 0);
  EXPECT_EQ(wrapper.SmbusReadByte(1, 0x0C), 0);
  std::uint8_t destination[4] = {9, 9, 9, 9};
  wrapper.SmbusReadBlock(1, 0x22, destination, 4);
  // With no buffer, reads give 0 and the block destination keeps its old contents.
  EXPECT_EQ(destination[0], 9);
}

}  // namespace
