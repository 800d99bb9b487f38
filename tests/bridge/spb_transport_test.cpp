// The SPB transport against the recording fake: enumeration of both descriptor layouts and its
// bounds, the connection table, opening a connection, and the transfer lists byte for byte.
#include "bridge/spb_transport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/bridge/recording_platform_ops.h"

namespace {

using bridge::I2cConnection;
using bridge::I2cConnectionTable;
using bridge::SpbTransport;
using bridge::TransferRequest;
using bridge_test::I2cDescriptor;
using bridge_test::QueryAnswer;
using bridge_test::RecordingPlatformOps;
using bridge_test::Wow64;

// Each test gets its own recording fake and a transport built on it; ops is declared before
// transport, so it is constructed first and exists when transport takes it by reference in its
// initializer.
class SpbTransportTest : public ::testing::Test {
 protected:
  // Tests set the fake up before calling the transport: answers keyed by query id, the build
  // number, the hub, version and device switches, and the word size. They then read back what it
  // recorded: creates, queries, closes, sequences and the count of handles still open.
  RecordingPlatformOps ops;
  SpbTransport transport{ops};

  // Enumerates one new-layout connection at `id` and opens it.
  void OpenOne(std::uint32_t id = 3) {
    // Seeds the answer, enumerates and opens in one go; its ASSERTs return only from this helper,
    // so the caller's later checks still run after a failure here.
    ops.answers[id] = I2cDescriptor(true, 0x66, "\\_SB.I2C1");
    ASSERT_TRUE(transport.EnumerateConnections());
    ASSERT_TRUE(transport.OpenI2cDevice("\\_SB.I2C1", 0x66));
  }
};

// ---- enumeration ----

struct LayoutCase {
  // The build number reported by the fake; with the layout the fake's descriptor is written in, it
  // decides whether the transport accepts the entry.
  std::uint32_t build;
  bool descriptorNewLayout;
  bool accepted;
};

class DescriptorLayoutTest : public SpbTransportTest,
                             public ::testing::WithParamInterface<LayoutCase> {};

// The same descriptor is written in one of two layouts, and the build number decides which one the
// transport reads, so a descriptor in the other layout is dropped rather than misread. An accepted
// entry carries the query id in idLow, zero in idHigh, the address and the path.
TEST_P(DescriptorLayoutTest, BuildNumberSelectsTheDescriptorOffsets) {
  const LayoutCase& c = GetParam();
  ops.buildNumber = c.build;
  ops.answers[5] = I2cDescriptor(c.descriptorNewLayout, 0x66, "\\_SB.PCI0.I2C1");
  ASSERT_TRUE(transport.EnumerateConnections());
  ASSERT_EQ(transport.Table().Count(), c.accepted ? 1 : 0);
  if (c.accepted) {
    const I2cConnection& entry = transport.Table()[0];
    EXPECT_EQ(entry.idLow, 5u);
    EXPECT_EQ(entry.idHigh, 0u);
    EXPECT_EQ(entry.slaveAddress, 0x66);
    EXPECT_STREQ(entry.resourcePath, "\\_SB.PCI0.I2C1");
  }
}

// At build 8148 only the old layout is accepted and at 8149 only the new one, so the layout comes
// from the build number and is not detected from the bytes.
INSTANTIATE_TEST_SUITE_P(Builds, DescriptorLayoutTest,
                         ::testing::Values(LayoutCase{8148, false, true},
                                           LayoutCase{8148, true, false},
                                           LayoutCase{8149, true, true},
                                           LayoutCase{8149, false, false}));

// Queries stop after id 127, so the answer stored at 128 is never asked for and only id 127
// reaches the table.
TEST_F(SpbTransportTest, EnumerationQueriesIdsZeroTo127OnTheHub) {
  ops.answers[127] = I2cDescriptor(true, 0x66, "\\_SB.I2C1");
  ops.answers[128] = I2cDescriptor(true, 0x67, "\\_SB.I2C1");
  ASSERT_TRUE(transport.EnumerateConnections());

  // The size handed to the version query is pinned to 276; the hub is then opened once,
  // read-write, unshared, and only if it already exists.
  EXPECT_EQ(ops.versionSize, 276u);
  ASSERT_EQ(ops.creates.size(), 1u);
  EXPECT_EQ(ops.creates[0].name, "\\\\.\\RESOURCE_HUB");
  EXPECT_EQ(ops.creates[0].access, kHubGenericRead | kHubGenericWrite);
  EXPECT_EQ(ops.creates[0].share, 0u);
  EXPECT_EQ(ops.creates[0].disposition, kHubOpenExisting);
  // One query per id, in ascending order: a 16-byte zeroed input with the id in byte 8 (ids stay
  // below 256, so one byte holds them), and the same 1036-byte output length for each id.
  ASSERT_EQ(ops.queries.size(), 128u);
  for (std::uint32_t id = 0; id < 128; ++id) {
    std::vector<std::uint8_t> expected(16, 0);
    expected[8] = static_cast<std::uint8_t>(id);
    EXPECT_EQ(ops.queries[id].input, expected) << "id " << id;
    EXPECT_EQ(ops.queries[id].outLength, 1036u);
  }
  ASSERT_EQ(transport.Table().Count(), 1);
  EXPECT_EQ(transport.Table()[0].idLow, 127u);
  // After enumeration the hub handle is the only one closed, and no handle is left open.
  EXPECT_EQ(ops.closed, std::vector<HubHandle>{RecordingPlatformOps::kHub});
  EXPECT_EQ(ops.openHandles, 0);
}

// Each of the first four answers is a valid descriptor with one thing changed: byte 8, byte 13, or
// the query result set to 2 or 0. Each change on its own is enough for the transport to skip the
// answer, so only id 4 is kept.
TEST_F(SpbTransportTest, AnswersOtherThanAnI2cConnectionAreSkipped) {
  QueryAnswer notSerialBus = I2cDescriptor(true, 0x10, "\\_SB.A");
  notSerialBus.bytes[8] = 0x8C;
  QueryAnswer notI2c = I2cDescriptor(true, 0x11, "\\_SB.B");
  notI2c.bytes[13] = 2;
  QueryAnswer resultTwo = I2cDescriptor(true, 0x12, "\\_SB.C");
  resultTwo.result = 2;
  QueryAnswer failed = I2cDescriptor(true, 0x13, "\\_SB.D");
  failed.result = 0;
  ops.answers = {{0, notSerialBus},
                 {1, notI2c},
                 {2, resultTwo},
                 {3, failed},
                 {4, I2cDescriptor(true, 0x14, "\\_SB.E")}};
  ASSERT_TRUE(transport.EnumerateConnections());
  ASSERT_EQ(transport.Table().Count(), 1);
  EXPECT_STREQ(transport.Table()[0].resourcePath, "\\_SB.E");
}

// Even at the build that selects the old layout, a descriptor with byte 15 set is dropped.
TEST_F(SpbTransportTest, OldLayoutNeedsByte15Clear) {
  ops.buildNumber = 8148;
  QueryAnswer flagged = I2cDescriptor(false, 0x66, "\\_SB.I2C1");
  flagged.bytes[15] = 1;
  ops.answers[0] = flagged;
  ASSERT_TRUE(transport.EnumerateConnections());
  EXPECT_TRUE(transport.Table().Empty());
}

// Enumeration replaces the table only when it succeeds: a hub that will not open, or a failing
// version query, returns false and keeps the earlier entry.
TEST_F(SpbTransportTest, FailedVersionOrHubLeavesTheTableAsItWas) {
  ops.answers[9] = I2cDescriptor(true, 0x66, "\\_SB.I2C1");
  ASSERT_TRUE(transport.EnumerateConnections());
  // Cleared so that the last, successful run finds nothing, which shows that success with no
  // answers empties the table.
  ops.answers.clear();

  ops.hubOpens = false;
  EXPECT_FALSE(transport.EnumerateConnections());
  EXPECT_EQ(transport.Table().Count(), 1);

  ops.hubOpens = true;
  ops.versionWorks = false;
  const std::size_t opensBefore = ops.creates.size();
  EXPECT_FALSE(transport.EnumerateConnections());
  EXPECT_EQ(ops.creates.size(), opensBefore);  // the hub is not even opened
  EXPECT_EQ(transport.Table().Count(), 1);

  ops.versionWorks = true;
  EXPECT_TRUE(transport.EnumerateConnections());  // found nothing this time: table cleared
  EXPECT_TRUE(transport.Table().Empty());
}

// The path must start inside the returned bytes, and its terminator is looked for only there.
TEST_F(SpbTransportTest, DescriptorPathIsBoundedByTheReturnedBytes) {
  QueryAnswer pathAtEnd = I2cDescriptor(true, 0x21, "");
  pathAtEnd.returned = 26;  // 20 + L == returned: the path lies outside the answer
  QueryAnswer lengthBeyond = I2cDescriptor(true, 0x22, "\\_SB.X");
  lengthBeyond.bytes[18] = 0xF0;  // L = 0x03F0: far past the answer
  lengthBeyond.bytes[19] = 0x03;
  QueryAnswer unterminated = I2cDescriptor(true, 0x23, "\\_SB.LONGER");
  unterminated.bytes.push_back('Z');  // the answer continues past the reported count
  unterminated.returned = 26 + 5;     // only "\_SB." was returned
  QueryAnswer headerCut = I2cDescriptor(true, 0x24, "P", 0);
  headerCut.returned = 22;  // path at 20 fits, but the address at 24 was never returned
  ops.answers = {{0, pathAtEnd}, {1, lengthBeyond}, {2, unterminated}, {3, headerCut}};
  ASSERT_TRUE(transport.EnumerateConnections());
  // Of the four answers only unterminated is kept. Its path starts inside the returned bytes and
  // is cut where they end, five characters in, even though more bytes follow in the fake's buffer.
  ASSERT_EQ(transport.Table().Count(), 1);
  EXPECT_EQ(transport.Table()[0].slaveAddress, 0x23);
  EXPECT_STREQ(transport.Table()[0].resourcePath, "\\_SB.");
}

// A 300-character path is not rejected; it is kept as its first 259 characters.
TEST_F(SpbTransportTest, LongDescriptorPathKeeps259Characters) {
  const std::string longPath(300, 'p');
  ops.answers[0] = I2cDescriptor(true, 0x66, longPath);
  ASSERT_TRUE(transport.EnumerateConnections());
  ASSERT_EQ(transport.Table().Count(), 1);
  EXPECT_EQ(std::string(transport.Table()[0].resourcePath), longPath.substr(0, 259));
}

// Nine entries from ids 10 to 18 are stored in query order, and the capacity grows to 16 along the
// way.
TEST_F(SpbTransportTest, EnumerationKeepsManyConnectionsInIdOrder) {
  for (std::uint32_t id = 10; id < 19; ++id) {
    ops.answers[id] =
        I2cDescriptor(true, static_cast<std::uint16_t>(id), "\\_SB.I2C" + std::to_string(id));
  }
  ASSERT_TRUE(transport.EnumerateConnections());
  ASSERT_EQ(transport.Table().Count(), 9);
  EXPECT_EQ(transport.Table().Capacity(), 16);
  for (std::size_t i = 0; i < 9; ++i) {
    EXPECT_EQ(transport.Table()[i].idLow, 10 + i);
    EXPECT_EQ(std::string(transport.Table()[i].resourcePath), "\\_SB.I2C" + std::to_string(10 + i));
  }
}

// ---- the table itself ----

TEST(I2cConnectionTableTest, StartsWithRoomForFourAndCapacityOne) {
  // A new table reports count 0, capacity 1 and room for 4 entries; clearing an empty table must
  // keep the same storage.
  I2cConnectionTable table;
  EXPECT_EQ(table.Count(), 0);
  EXPECT_EQ(table.Capacity(), 1);
  EXPECT_EQ(table.Room(), 4u);
  const I2cConnection* storage = table.begin();
  table.Clear();  // empty: nothing happens
  EXPECT_EQ(table.begin(), storage);
}

// Capacity doubles only when an append finds the table full: 1 after the first entry, 2 after the
// second, 4 at the third, 8 at the fifth and 16 at the ninth. Entries keep their order through
// each growth, and Clear goes back to capacity 1 and room 4.
TEST(I2cConnectionTableTest, CapacityDoublesWhenFullAndClearStartsOver) {
  I2cConnectionTable table;
  const std::vector<std::int32_t> capacityAfter = {1, 2, 4, 4, 8, 8, 8, 8, 16};
  for (std::uint32_t i = 0; i < capacityAfter.size(); ++i) {
    I2cConnection entry;
    entry.idLow = i;
    entry.slaveAddress = static_cast<std::uint16_t>(0x40 + i);
    table.Append(entry);
    EXPECT_EQ(table.Count(), static_cast<std::int32_t>(i + 1));
    EXPECT_EQ(table.Capacity(), capacityAfter[i]) << "after " << i + 1 << " entries";
    EXPECT_GE(table.Room(), static_cast<std::size_t>(table.Count()));
  }
  for (std::uint32_t i = 0; i < capacityAfter.size(); ++i) {
    EXPECT_EQ(table[i].idLow, i);
    EXPECT_EQ(table[i].slaveAddress, 0x40 + i);
  }
  table.Clear();
  EXPECT_EQ(table.Count(), 0);
  EXPECT_EQ(table.Capacity(), 1);
  EXPECT_EQ(table.Room(), 4u);
}

// ---- opening a connection ----

TEST_F(SpbTransportTest, DeviceFileNameCarriesTheIdInSixteenHexDigits) {
  // The device name is the hub name, a backslash and the connection id as sixteen lowercase
  // zero-padded hex digits, so 0x1F gives 000000000000001f. Unlike the hub, the device is opened
  // with read and write sharing.
  OpenOne(0x1F);
  const auto& open = ops.creates.back();
  EXPECT_EQ(open.name, "\\\\.\\RESOURCE_HUB\\000000000000001f");
  EXPECT_EQ(open.access, kHubGenericRead | kHubGenericWrite);
  EXPECT_EQ(open.share, kHubShareRead | kHubShareWrite);
  EXPECT_EQ(open.disposition, kHubOpenExisting);
  EXPECT_EQ(open.flags, kHubAttributeNormal);
  EXPECT_TRUE(transport.DeviceOpen());
}

// Ids 1 to 3 differ in path or address. Asking for 0x166 opens id 2, whose address is 0x66, so
// only the low byte of the requested address counts, and the first match in id order wins over id
// 3.
TEST_F(SpbTransportTest, MatchingUsesTheAddressLowByteAndTheExactPath) {
  ops.answers[1] = I2cDescriptor(true, 0x66, "\\_SB.I2C2");
  ops.answers[2] = I2cDescriptor(true, 0x66, "\\_SB.I2C1");
  ops.answers[3] = I2cDescriptor(true, 0x166, "\\_SB.I2C1");
  ASSERT_TRUE(transport.EnumerateConnections());

  EXPECT_TRUE(transport.OpenI2cDevice("\\_SB.I2C1", 0x166));
  EXPECT_EQ(ops.creates.back().name, "\\\\.\\RESOURCE_HUB\\0000000000000002");
  const std::size_t opens = ops.creates.size();
  EXPECT_FALSE(transport.OpenI2cDevice("\\_SB.i2c1", 0x66));  // case matters
  EXPECT_FALSE(transport.OpenI2cDevice("\\_SB.I2C", 0x66));   // no prefix match
  EXPECT_FALSE(transport.OpenI2cDevice("\\_SB.I2C1", 0x67));
  // None of the three mismatches made a create call, and afterwards no device is open, although id
  // 2 had been opened before them.
  EXPECT_EQ(ops.creates.size(), opens);
  EXPECT_FALSE(transport.DeviceOpen());
}

// For two identical entries, every open picks id 40 (0x28), the first one in the table.
TEST_F(SpbTransportTest, FirstOfTwoEqualEntriesIsOpened) {
  ops.answers[40] = I2cDescriptor(true, 0x66, "\\_SB.I2C1");
  ops.answers[41] = I2cDescriptor(true, 0x66, "\\_SB.I2C1");
  ASSERT_TRUE(transport.EnumerateConnections());
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(transport.OpenI2cDevice("\\_SB.I2C1", 0x66));
    EXPECT_EQ(ops.creates.back().name, "\\\\.\\RESOURCE_HUB\\0000000000000028");
  }
}

// When a second open fails, the first handle has already been closed, so the transport is left
// with no device and no handle open.
TEST_F(SpbTransportTest, OpeningClosesThePreviousHandleFirst) {
  OpenOne();
  const HubHandle first = ops.creates.back().result;
  ops.devicesOpen = false;
  EXPECT_FALSE(transport.OpenI2cDevice("\\_SB.I2C1", 0x66));
  EXPECT_EQ(ops.closed.back(), first);
  EXPECT_FALSE(transport.DeviceOpen());
  EXPECT_EQ(ops.openHandles, 0);
}

// ---- the exchange ----

// Writes little-endian values at the given offsets: the expected list, spelled out by offset.
struct Bytes {
  std::vector<std::uint8_t> data;
  explicit Bytes(std::size_t n) : data(n, 0) {}
  // Copies v's four bytes into data at offset at and returns the builder, so several offsets can
  // be written in one chained expression.
  Bytes& u32(std::size_t at, std::uint32_t v) {
    std::memcpy(&data[at], &v, 4);
    return *this;
  }
  Bytes& u64(std::size_t at, std::uint64_t v) {
    std::memcpy(&data[at], &v, 8);
    return *this;
  }
};

// The pointer's value as an integer, widened to 64 bits; the 32-bit list keeps only its low 32
// bits.
std::uint64_t Address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// In the 32-bit list (52 bytes), word 0 is 32 and word 8 is the transfer count. The frame's entry
// has 1 at 20, its address at 24 and length 3 at 28. The reply's entry has 1 at 32 and 40, its
// address at 44 and length 8 at 48. Word 12 is 2 in both lists.
TEST_F(SpbTransportTest, ThirtyTwoBitListWithOneAndTwoTransfers) {
  OpenOne();
  ops.process64 = false;
  ops.wow64 = Wow64::No;
  std::uint8_t frame[3] = {0xD0, 0x08, 0x00};
  std::uint8_t reply[8] = {};
  ASSERT_TRUE(transport.ExecuteSequence({3, 8, frame, reply}));
  // With no reply buffer and length 0, this call sends a single transfer.
  ASSERT_TRUE(transport.ExecuteSequence({3, 0, frame, nullptr}));

  const auto frameAddress = static_cast<std::uint32_t>(Address(frame));
  const auto replyAddress = static_cast<std::uint32_t>(Address(reply));
  Bytes two(52);
  two.u32(0, 32).u32(8, 2).u32(12, 2).u32(20, 1).u32(24, frameAddress).u32(28, 3);
  two.u32(32, 1).u32(40, 1).u32(44, replyAddress).u32(48, 8);
  Bytes one(52);
  one.u32(0, 32).u32(8, 1).u32(12, 2).u32(20, 1).u32(24, frameAddress).u32(28, 3);

  ASSERT_EQ(ops.sequences.size(), 2u);
  EXPECT_EQ(ops.sequences[0].list, two.data);
  EXPECT_EQ(ops.sequences[1].list, one.data);  // all 52 bytes passed, the rest zero
  // Both sequences go to the handle of the device opened last, with no output buffer.
  for (const auto& call : ops.sequences) {
    EXPECT_EQ(call.handle, ops.creates.back().result);
    EXPECT_EQ(call.out, nullptr);
    EXPECT_EQ(call.outLength, 0u);
  }
}

// With the fake's default word size the list is 80 bytes: 48 at 0, the count at 8, 2 at 16, then
// the frame's entry with 1 at 24, a 64-bit address at 32 and its length at 40, then the reply's
// entry with 1 at 48 and 56, its address at 64 and length 62 at 72.
TEST_F(SpbTransportTest, SixtyFourBitListWithOneAndTwoTransfers) {
  OpenOne();
  std::uint8_t frame[1] = {0xEC};
  std::uint8_t reply[62] = {};
  ASSERT_TRUE(transport.ExecuteSequence({1, 62, frame, reply}));
  ASSERT_TRUE(transport.ExecuteSequence({1, 0, frame, nullptr}));

  Bytes two(80);
  two.u32(0, 48).u32(8, 2).u32(16, 2).u32(24, 1).u64(32, Address(frame)).u32(40, 1);
  two.u32(48, 1).u32(56, 1).u64(64, Address(reply)).u32(72, 62);
  Bytes one(80);
  one.u32(0, 48).u32(8, 1).u32(16, 2).u32(24, 1).u64(32, Address(frame)).u32(40, 1);

  ASSERT_EQ(ops.sequences.size(), 2u);
  EXPECT_EQ(ops.sequences[0].list, two.data);
  EXPECT_EQ(ops.sequences[1].list, one.data);  // all 80 bytes passed
}

struct WordSizeCase {
  bool process64;
  Wow64 wow64;
  std::size_t listLength;
};

class TransferListWordSizeTest : public SpbTransportTest,
                                 public ::testing::WithParamInterface<WordSizeCase> {};

// The list follows the system's word size: only a 32-bit process on a 32-bit system sends the
// 32-bit list.
TEST_P(TransferListWordSizeTest, LayoutFollowsTheSystemWordSize) {
  OpenOne();
  ops.process64 = GetParam().process64;
  ops.wow64 = GetParam().wow64;
  std::uint8_t frame[1] = {0xEC};
  std::uint8_t reply[8] = {};
  ASSERT_TRUE(transport.ExecuteSequence({1, 8, frame, reply}));
  ASSERT_EQ(ops.sequences.size(), 1u);
  EXPECT_EQ(ops.sequences[0].list.size(), GetParam().listLength);
  // The list's first byte is its header value: 48 for the 80-byte list and 32 for the 52-byte one.
  EXPECT_EQ(ops.sequences[0].list[0], GetParam().listLength == 80 ? 48 : 32);
}

// A 64-bit process always sends 80 bytes. A 32-bit process sends 80 only when the WOW64 query
// answers yes, and 52 when it answers no, is missing or fails.
INSTANTIATE_TEST_SUITE_P(Systems, TransferListWordSizeTest,
                         ::testing::Values(WordSizeCase{true, Wow64::Missing, 80},
                                           WordSizeCase{true, Wow64::No, 80},
                                           WordSizeCase{false, Wow64::Yes, 80},
                                           WordSizeCase{false, Wow64::No, 52},
                                           WordSizeCase{false, Wow64::Missing, 52},
                                           WordSizeCase{false, Wow64::Fails, 52}));

// Without an open device the transport prints "Device Not Open" with no newline, returns false and
// sends nothing.
TEST_F(SpbTransportTest, ExchangeWithoutOpenDeviceSaysDeviceNotOpen) {
  std::uint8_t frame[1] = {0xEC};
  ::testing::internal::CaptureStdout();
  const bool done = transport.ExecuteSequence({1, 0, frame, nullptr});
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Device Not Open");
  EXPECT_FALSE(done);
  EXPECT_TRUE(ops.sequences.empty());
}

// The error code is printed as a signed 32-bit number: 1117 stays 1117, 0xFFFFFFFF prints -1, and
// 0x80000000 prints -2147483648.
TEST_F(SpbTransportTest, FailedSequencePrintsTheSigned32BitErrorCode) {
  OpenOne();
  ops.sequenceWorks = false;
  std::uint8_t frame[1] = {0xEC};
  for (const auto& [code, text] : std::vector<std::pair<std::uint32_t, std::string>>{
           {1117, "1117"}, {0xFFFFFFFFu, "-1"}, {0x80000000u, "-2147483648"}}) {
    ops.lastError = code;
    ::testing::internal::CaptureStdout();
    const bool done = transport.ExecuteSequence({1, 0, frame, nullptr});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "DeviceIoControl IOCTL_SPB_EXECUTE_SEQUENCE failed(errCode:" + text + ").\n");
    EXPECT_FALSE(done);
  }
  EXPECT_TRUE(transport.DeviceOpen());  // the failed exchange leaves the handle to its caller
}

}  // namespace
