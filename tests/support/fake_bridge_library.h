// A recording stand-in for the bridge library's ReadECRAM: every frame is kept, the reply
// comes from a handler, and `fail` makes every exchange fail.
#pragma once

#include "hw/bridge_library.h"

#include <cstring>
#include <functional>
#include <vector>

namespace fake {

// The ReadECRAM lambda captures nothing and reaches the fake through the static instance()
// pointer, so only one fake may be alive at a time, and its frames, reply lengths and handler are
// what the lambda uses.
class FakeBridgeLibrary {
 public:
  FakeBridgeLibrary() {
    instance() = this;
    // The whole table is reset before ReadECRAM is set, so every other entry is left as a new
    // table has it rather than pointing into an earlier fake.
    hw::BridgeLibrary() = hw::BridgeLibraryTable{};
    hw::BridgeLibrary().ReadECRAM = [](const std::uint8_t* frame, std::uint32_t frameLength,
                                       std::uint8_t* reply,
                                       std::uint32_t replyLength) -> std::uint8_t {
      FakeBridgeLibrary& self = *instance();
      // The frame and the requested reply length are recorded before the `fail` check, so a failed
      // exchange still shows what was sent.
      self.frames.emplace_back(frame, frame + frameLength);
      self.replyLengths.push_back(replyLength);
      if (self.fail) return 0;
      std::vector<std::uint8_t> answer =
          self.onFrame ? self.onFrame(self.frames.back()) : std::vector<std::uint8_t>{};
      // The answer is padded with zeros or cut to exactly replyLength: a 2-byte answer for an
      // 8-byte reply gives the two bytes then six zeros, and no handler gives an all-zero reply.
      answer.resize(replyLength, 0);
      if (replyLength > 0) std::memcpy(reply, answer.data(), replyLength);
      return 1;
    };
  }
  // Clearing the table stops later code from calling a lambda that would dereference a dead
  // object.
  ~FakeBridgeLibrary() {
    hw::ClearBridgeLibrary();
    instance() = nullptr;
  }
  FakeBridgeLibrary(const FakeBridgeLibrary&) = delete;
  FakeBridgeLibrary& operator=(const FakeBridgeLibrary&) = delete;

  std::function<std::vector<std::uint8_t>(const std::vector<std::uint8_t>&)> onFrame;
  bool fail = false;
  std::vector<std::vector<std::uint8_t>> frames;
  std::vector<std::uint32_t> replyLengths;

 private:
  static FakeBridgeLibrary*& instance() {
    static FakeBridgeLibrary* current = nullptr;
    return current;
  }
};

}  // namespace fake
