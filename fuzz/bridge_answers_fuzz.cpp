// The bridge library's inputs from outside: the resource hub's connection-properties answers
// (any bytes, any reported length), the path and address a caller selects, and the frame and
// reply lengths of an exchange. The connection table only ever holds terminated paths that were
// inside the bytes returned, the selected path is always terminated, and an exchange touches
// exactly the caller's buffers through a transfer list that describes them.
#include "bridge/bridge.h"
#include "bridge/spb_transfer_list.h"
#include "fuzz/fuzz_check.h"
#include "tests/bridge/fake_bus_lock.h"
#include "tests/bridge/recording_platform_ops.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

std::uint32_t U32(const std::uint8_t* bytes, std::size_t at) {
  std::uint32_t v = 0;
  std::memcpy(&v, bytes + at, 4);
  return v;
}
std::uint64_t U64(const std::uint8_t* bytes, std::size_t at) {
  std::uint64_t v = 0;
  std::memcpy(&v, bytes + at, 8);
  return v;
}

void CheckTransferList(const bridge::TransferRequest& request, bool wide) {
  const bridge::SpbTransferList list = bridge::BuildTransferList(request, wide);
  const std::uint8_t* b = list.bytes.data();
  FUZZ_CHECK(list.length == (wide ? bridge::kTransferList64Length : bridge::kTransferList32Length));
  const bool reads = request.readLength != 0;
  FUZZ_CHECK(U32(b, 8) == (reads ? 2u : 1u));
  const std::size_t first = wide ? 16 : 12;
  const std::size_t stride = wide ? 32 : 20;
  const std::size_t capacity = wide ? 24 : 16;
  const auto address = [&](std::size_t entry) {
    return wide ? U64(b, entry + 16) : U32(b, entry + 12);
  };
  const auto expected = [&](const void* p) {
    const auto full = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p));
    return wide ? full : (full & 0xFFFFFFFFu);
  };
  FUZZ_CHECK(U32(b, first) == 2);  // to the device
  FUZZ_CHECK(U32(b, first + capacity) == request.writeLength);
  FUZZ_CHECK(address(first) == expected(request.writeBuffer));
  if (reads) {
    FUZZ_CHECK(U32(b, first + stride) == 1);  // from the device
    FUZZ_CHECK(U32(b, first + stride + capacity) == request.readLength);
    FUZZ_CHECK(address(first + stride) == expected(request.readBuffer));
  }
  // Nothing beyond the list's own length is ever set.
  for (std::size_t i = list.length; i < list.bytes.size(); ++i) FUZZ_CHECK(b[i] == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  bridge_test::RecordingPlatformOps ops;
  std::vector<std::string> events;
  bridge_test::FakeBusLock lock(events);
  const auto setup = input.Value<std::uint8_t>();
  ops.buildNumber = (setup & 1) ? 9200 : 7600;
  ops.process64 = (setup & 2) != 0;
  ops.sequenceWorks = (setup & 4) != 0;

  // Up to eight answers, each: id, result, reported length, bytes.
  const auto answers = input.Value<std::uint8_t>() % 9;
  for (int i = 0; i < answers; ++i) {
    bridge_test::QueryAnswer answer;
    const auto id = input.Value<std::uint8_t>() % 128;
    answer.result = input.Value<std::uint8_t>() & 1;
    answer.returned = input.Value<std::uint32_t>() % 2000;
    const auto length = input.Value<std::uint16_t>() % 1100;
    for (int k = 0; k < length && !input.Empty(); ++k)
      answer.bytes.push_back(input.Value<std::uint8_t>());
    ops.answers[id] = answer;
  }

  bridge::Bridge bridge(ops, lock);
  const bool enumerated = bridge.GetECRAM() == 1;
  FUZZ_CHECK(enumerated);
  const bridge::I2cConnectionTable& table = bridge.Transport().Table();
  FUZZ_CHECK(table.Count() >= 0 && table.Count() <= static_cast<std::int32_t>(ops.answers.size()));
  for (const bridge::I2cConnection& entry : table) {
    FUZZ_CHECK(entry.idLow < 128);
    const std::size_t length = strnlen(entry.resourcePath, bridge::kPathCapacity);
    FUZZ_CHECK(length < bridge::kPathCapacity);
    // The path was inside the answer that was returned for this id.
    const bridge_test::QueryAnswer& answer = ops.answers.at(entry.idLow);
    FUZZ_CHECK(answer.result == 1);
    const std::size_t returned =
        std::min<std::size_t>({answer.returned, answer.bytes.size(), 1036});
    const std::string path(entry.resourcePath);
    const std::string seen(answer.bytes.begin(),
                           answer.bytes.begin() + static_cast<long>(returned));
    FUZZ_CHECK(length == 0 || seen.find(path) != std::string::npos);
  }

  // The caller's selection: any path, maybe far longer than a path can be.
  const auto address = input.Value<std::uint32_t>();
  const std::uint32_t frameLength = input.Value<std::uint16_t>() % 300u;
  const std::uint32_t replyLength = input.Value<std::uint16_t>() % 300u;
  const std::string selected(
      table.Empty() || (setup & 8) ? input.Field() : std::string_view(table[0].resourcePath));
  FUZZ_CHECK(bridge.SetI2CDevice(selected.c_str(), address) == address);
  const std::size_t kept = std::strlen(bridge.DevicePath());
  // A NUL inside the selection ends it; at most 259 characters are kept.
  FUZZ_CHECK(kept ==
             std::min<std::size_t>(std::strlen(selected.c_str()), bridge::kPathCapacity - 1));
  FUZZ_CHECK(selected.compare(0, kept, bridge.DevicePath()) == 0);

  // One exchange with caller buffers of exactly the given lengths.
  std::vector<std::uint8_t> frame(frameLength);
  for (auto& b : frame) b = input.Value<std::uint8_t>();
  const std::string_view replySource = input.Rest();
  ops.replyBytes.assign(replySource.begin(), replySource.end());
  std::vector<std::uint8_t> reply(replyLength, 0xA5);
  const std::uint8_t done = bridge.ReadECRAM(frame.data(), frameLength, reply.data(), replyLength);
  FUZZ_CHECK(done == 0 || done == 1);
  if (done == 1 && ops.process64 && !ops.sequences.empty()) {
    const bridge_test::SequenceCall& call = ops.sequences.back();
    FUZZ_CHECK(call.written == frame);
    for (std::size_t i = 0; i < reply.size(); ++i) {
      FUZZ_CHECK(reply[i] == (i < ops.replyBytes.size() ? ops.replyBytes[i] : 0));
    }
  }
  if (done == 0) {
    // A failed exchange hands back zeros or what the device sent before it failed, never
    // leftovers of the heap or of the caller's buffer.
    for (std::size_t i = 0; i < reply.size(); ++i) {
      FUZZ_CHECK(reply[i] == 0 || (i < ops.replyBytes.size() && reply[i] == ops.replyBytes[i]));
    }
  }
  FUZZ_CHECK(!lock.held);
  FUZZ_CHECK(bridge.WriteECRAM(frame.data(), frameLength) <= 1);

  bridge::TransferRequest request{frameLength, replyLength, frame.data(), reply.data()};
  CheckTransferList(request, true);
  CheckTransferList(request, false);
  return 0;
}
