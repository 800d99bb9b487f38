// A fake of the bridge's platform operations: it plays a resource hub with a programmable
// connection table and records every request the transport sends, byte for byte.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bridge/platform_ops.h"

namespace bridge_test {

// Arguments of one CreateFile call, along with the handle the fake gave back.
struct CreateFileCall {
  std::string name;
  std::uint32_t access;
  std::uint32_t share;
  std::uint32_t disposition;
  std::uint32_t flags;
  // kHubInvalidHandle when the open was refused.
  HubHandle result;
};

// The raw query input, copied so that the connection id at bytes 8 to 15 can be checked later.
struct QueryCall {
  std::vector<std::uint8_t> input;
  std::uint32_t outLength;
};

struct SequenceCall {
  HubHandle handle;
  std::vector<std::uint8_t> list;     // inLength bytes as passed
  std::vector<std::uint8_t> written;  // what the write transfer carried (wide lists only)
  // Only the pointer is stored, never the data behind it.
  const void* out;
  std::uint32_t outLength;
};

// One answer of the connection-properties query.
struct QueryAnswer {
  // Value returned by DeviceIoControl; 1 means success.
  int result = 1;
  std::vector<std::uint8_t> bytes;  // copied to the output
  // Reported size, which tests can set apart from the real length of `bytes`.
  std::uint32_t returned = 0;       // reported byte count
};

// Chooses what LookupIsWow64Process returns: Missing gives nullptr, and Fails gives a function
// that sets its answer to 1 but returns 0.
enum class Wow64 { Missing, Yes, No, Fails };

class RecordingPlatformOps final : public bridge::PlatformOps {
 public:
  // The hub handle; device handles are numbered separately, starting at 200.
  static constexpr HubHandle kHub = 100;
  static constexpr HubHandle kProcess = 7;

  // --- what the fake answers ---
  bool versionWorks = true;
  // Reported together with the fixed version 6.2.
  std::uint32_t buildNumber = 9200;
  bool hubOpens = true;
  bool devicesOpen = true;
  // Keyed by the 32-bit connection id; an id with no entry makes the query fail and report zero
  // bytes.
  std::map<std::uint32_t, QueryAnswer> answers;  // by connection id
  bool sequenceWorks = true;
  // What GetLastError reports after a failure; the bridge prints it in its error message.
  std::uint32_t lastError = 1117;
  // Copied into the read transfer, capped at that transfer's capacity.
  std::vector<std::uint8_t> replyBytes;  // given to the read transfer of a wide list
  bool process64 = true;
  Wow64 wow64 = Wow64::Missing;

  // --- what the fake saw, in order ---
  std::vector<std::string> events;
  std::vector<CreateFileCall> creates;
  std::vector<QueryCall> queries;
  std::vector<SequenceCall> sequences;
  std::vector<HubHandle> closed;
  // Goes up for each open that succeeds and down for each close, so 0 means nothing was left open.
  int openHandles = 0;

  bool GetVersion(HubOsVersionInfo& info) override {
    events.push_back("version");
    // Records the size field the caller filled in, even when the call then fails.
    versionSize = info.size;
    if (!versionWorks) return false;
    info.majorVersion = 6;
    info.minorVersion = 2;
    info.buildNumber = buildNumber;
    return true;
  }

  HubHandle CreateFile(const char* name, std::uint32_t access, std::uint32_t share,
                       std::uint32_t disposition, std::uint32_t flags) override {
    const bool hub = std::strcmp(name, "\\\\.\\RESOURCE_HUB") == 0;
    HubHandle result = kHubInvalidHandle;
    // Opening the hub gives kHub; each successful device open gets the next number, 200, 201 and
    // so on.
    if (hub ? hubOpens : devicesOpen) result = hub ? kHub : nextDevice++;
    if (result != kHubInvalidHandle) ++openHandles;
    creates.push_back({name, access, share, disposition, flags, result});
    events.push_back("open " + std::string(name));
    return result;
  }

  int DeviceIoControl(HubHandle handle, std::uint32_t code, const void* in, std::uint32_t inLength,
                      void* out, std::uint32_t outLength, std::uint32_t* returned) override {
    const auto* input = static_cast<const std::uint8_t*>(in);
    // The properties query is answered only on the hub handle; a query on any other handle falls
    // through to failure.
    if (code == kIoctlHubQueryConnectionProperties && handle == kHub) {
      queries.push_back({{input, input + inLength}, outLength});
      std::uint64_t id = 0;
      // The connection id is the 64-bit value at input offset 8, truncated to 32 bits for the
      // lookup.
      std::memcpy(&id, input + 8, sizeof id);
      const auto found = answers.find(static_cast<std::uint32_t>(id));
      if (found == answers.end()) {
        *returned = 0;
        return 0;
      }
      const QueryAnswer& answer = found->second;
      // At most outLength bytes are copied, so an oversized answer cannot overrun the caller's
      // buffer.
      if (!answer.bytes.empty()) {
        std::memcpy(out, answer.bytes.data(),
                    std::min<std::size_t>(answer.bytes.size(), outLength));
      }
      *returned = answer.returned;
      return answer.result;
    }
    // Sequences are logged on any handle, and logged even when they are set to fail.
    if (code == kIoctlSpbExecuteSequence) {
      events.push_back("sequence " + std::to_string(handle));
      SequenceCall call{handle, {input, input + inLength}, {}, out, outLength};
      // Only an 80-byte list is parsed as a two-slot 64-bit list; any other length is recorded
      // without being served.
      if (inLength == 80) Serve(call.list, call.written);
      sequences.push_back(call);
      *returned = 0;
      // Returns failure when sequenceWorks is false, after the exchange has already been served
      // and recorded.
      return sequenceWorks ? 1 : 0;
    }
    // Any other control code fails.
    return 0;
  }

  bool CloseHandle(HubHandle handle) override {
    closed.push_back(handle);
    // Each close counts down, whether or not the handle was counted when it was opened.
    --openHandles;
    events.push_back("close " + std::to_string(handle));
    return true;
  }

  std::uint32_t GetLastError() override { return lastError; }

  HubIsWow64ProcessFn LookupIsWow64Process() override {
    switch (wow64) {
      case Wow64::Missing:
        return nullptr;
      case Wow64::Yes:
        return &IsWow64Yes;
      case Wow64::No:
        return &IsWow64No;
      case Wow64::Fails:
        return &IsWow64Fails;
    }
    return nullptr;
  }

  HubHandle GetCurrentProcess() override { return kProcess; }
  bool ProcessIs64Bit() override { return process64; }

  std::uint32_t versionSize = 0;

 private:
  // The comma expression stores the answer and then returns 1, success.
  static int IsWow64Yes(HubHandle, int* answer) { return *answer = 1, 1; }
  static int IsWow64No(HubHandle, int* answer) { return *answer = 0, 1; }
  // Writes an answer of 1 but reports failure, so callers must check the return value before
  // trusting the answer.
  static int IsWow64Fails(HubHandle, int* answer) { return *answer = 1, 0; }

  // Reads the write transfer and fills the read transfer of a 64-bit list, as the hub would.
  void Serve(const std::vector<std::uint8_t>& list, std::vector<std::uint8_t>& written) const {
    // memcpy reads unaligned fields without any alignment assumption.
    auto u32 = [&](std::size_t at) {
      std::uint32_t v;
      std::memcpy(&v, &list[at], 4);
      return v;
    };
    auto ptr = [&](std::size_t at) {
      std::uint64_t v;
      std::memcpy(&v, &list[at], 8);
      return v;
    };
    const auto* source = reinterpret_cast<const std::uint8_t*>(ptr(32));
    // Bytes 32 and 40 hold the write transfer's buffer address and length; a zero length records
    // nothing.
    if (u32(40) != 0) written.assign(source, source + u32(40));
    // A transfer count of 2 at byte 8 means there is a read transfer, whose address sits at byte
    // 64 and whose capacity at byte 72.
    if (u32(8) == 2) {
      auto* target = reinterpret_cast<std::uint8_t*>(ptr(64));
      const std::size_t capacity = u32(72);
      for (std::size_t i = 0; i < capacity && i < replyBytes.size(); ++i) target[i] = replyBytes[i];
    }
  }

  // Next device handle to hand out; it never goes back down.
  HubHandle nextDevice = 200;
};

// A serial-bus connection descriptor as the query returns it, in the old or the new layout.
inline QueryAnswer I2cDescriptor(bool newLayout, std::uint16_t address, const std::string& path,
                                 std::uint16_t dataLength = 6) {
  QueryAnswer answer;
  // The path starts right after the connection data: with the default dataLength of 6 it starts at
  // 26, so "\_SB.I2C1" (9 characters) gives 26 + 9 + 1 = 36 bytes.
  const std::size_t pathOffset = 20u + dataLength;
  answer.bytes.assign(std::max<std::size_t>(pathOffset + path.size() + 1, 26), 0);
  answer.bytes[8] = 0x8E;
  // The new layout shifts the type, length and address fields one byte later than the old one.
  const std::size_t type = newLayout ? 13 : 12;
  const std::size_t length = newLayout ? 18 : 17;
  const std::size_t slave = newLayout ? 24 : 23;
  answer.bytes[type] = 1;
  answer.bytes[length] = static_cast<std::uint8_t>(dataLength & 0xFF);
  answer.bytes[length + 1] = static_cast<std::uint8_t>(dataLength >> 8);
  // Address stored little-endian: 0xFF66 becomes bytes 0x66, 0xFF.
  answer.bytes[slave] = static_cast<std::uint8_t>(address & 0xFF);
  answer.bytes[slave + 1] = static_cast<std::uint8_t>(address >> 8);
  std::memcpy(answer.bytes.data() + pathOffset, path.data(), path.size());
  // The reported size is the whole descriptor, terminator included.
  answer.returned = static_cast<std::uint32_t>(answer.bytes.size());
  return answer;
}

}  // namespace bridge_test
