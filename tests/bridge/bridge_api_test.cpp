// The bridge's seven operations over the recording fake: selection, exchanges with their private
// buffers, the handle a failed exchange leaves open, and the connection listing.
#include "bridge/bridge.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/bridge/fake_bus_lock.h"
#include "tests/bridge/recording_platform_ops.h"

namespace {

using bridge::Bridge;
using bridge_test::FakeBusLock;
using bridge_test::I2cDescriptor;
using bridge_test::RecordingPlatformOps;

// The path GetECRAM is expected to select, at connection id 2.
constexpr char kFirstPath[] = "\\_SB.I2C1";
constexpr char kSecondPath[] = "\\_SB.PCI0.I2C1";

class BridgeTest : public ::testing::Test {
 protected:
  RecordingPlatformOps ops;
  // The lock writes to ops.events, so lock and unlock appear in the same ordered log as opens,
  // sequences and closes.
  FakeBusLock lock{ops.events};
  // Held through unique_ptr so that a test can destroy the bridge mid-test and check what the
  // destructor closes.
  std::unique_ptr<Bridge> bridge = std::make_unique<Bridge>(ops, lock);

  // Two connections on the hub: the first controller at id 2, the second at id 0x1F.
  void DeclareBothControllers() {
    // The lower id, 2, is the controller GetECRAM picks, and the listing test shows the table
    // ordered by id: 2, then 5, then 0x1F.
    ops.answers[2] = I2cDescriptor(true, 0x66, kFirstPath);
    ops.answers[0x1F] = I2cDescriptor(true, 0x66, kSecondPath);
  }

  // Returns the name of the most recent CreateFile call, so a test can see which connection id an
  // exchange opened.
  std::string LastOpenedName() const { return ops.creates.back().name; }
};

TEST_F(BridgeTest, StartsWithNoSelection) {
  EXPECT_STREQ(bridge->DevicePath(), "");
  EXPECT_EQ(bridge->DeviceAddress(), 0u);
  EXPECT_FALSE(bridge->Transport().DeviceOpen());
  std::uint8_t frame[1] = {0xEC};
  std::uint8_t reply[8];
  // Nothing is enumerated yet, so there is no connection to match and the exchange fails without a
  // single sequence.
  EXPECT_EQ(bridge->ReadECRAM(frame, 1, reply, 8), 0);  // nothing enumerated, nothing matches
  EXPECT_TRUE(ops.sequences.empty());
}

TEST_F(BridgeTest, GetEcRamSelectsTheFirstControllerWhateverWasChosenBefore) {
  DeclareBothControllers();
  EXPECT_EQ(bridge->SetI2CDevice(kSecondPath, 0x55), 0x55u);
  // GetECRAM enumerates both connections and overrides the earlier SetI2CDevice choice with the
  // first controller and its address 0x66.
  EXPECT_EQ(bridge->GetECRAM(), 1);
  EXPECT_STREQ(bridge->DevicePath(), "\\_SB.I2C1");
  EXPECT_EQ(bridge->DeviceAddress(), 0x66u);
  EXPECT_EQ(bridge->Transport().Table().Count(), 2);
  // GetECRAM takes no lock and opens no connection.
  EXPECT_FALSE(lock.held);
  EXPECT_EQ(ops.openHandles, 0);
}

TEST_F(BridgeTest, GetEcRamSelectsEvenWhenTheHubCannotBeOpened) {
  ops.hubOpens = false;
  bridge->SetI2CDevice(kSecondPath, 0x10);
  // Even when the hub cannot be opened, GetECRAM returns 0 but still replaces the selection with
  // the first controller's path and address 0x66.
  EXPECT_EQ(bridge->GetECRAM(), 0);
  EXPECT_STREQ(bridge->DevicePath(), "\\_SB.I2C1");
  EXPECT_EQ(bridge->DeviceAddress(), 0x66u);
}

TEST_F(BridgeTest, SetI2cDeviceReturnsTheAddressAndLaterExchangesUseIt) {
  DeclareBothControllers();
  ASSERT_EQ(bridge->GetECRAM(), 1);
  // The address comes back as passed, even 0x166, which is wider than seven bits.
  EXPECT_EQ(bridge->SetI2CDevice(kSecondPath, 0x166), 0x166u);
  std::uint8_t frame[1] = {0xEC};
  std::uint8_t reply[8];
  EXPECT_EQ(bridge->ReadECRAM(frame, 1, reply, 8), 1);
  // The device name is the hub path followed by the connection id as 16 lowercase hex digits; 0x1F
  // gives ...001f.
  EXPECT_EQ(LastOpenedName(), "\\\\.\\RESOURCE_HUB\\000000000000001f");
}

TEST_F(BridgeTest, LongSelectionPathKeeps259Characters) {
  const std::string longPath(400, 'q');
  bridge->SetI2CDevice(longPath.c_str(), 0x66);
  // A 400-character path keeps only 259 characters, which leaves room for the terminator in a
  // 260-byte buffer; exactly 259 characters pass through unchanged.
  EXPECT_EQ(std::string(bridge->DevicePath()), longPath.substr(0, 259));
  bridge->SetI2CDevice(std::string(259, 'r').c_str(), 0x66);
  EXPECT_EQ(std::string(bridge->DevicePath()), std::string(259, 'r'));
}

TEST_F(BridgeTest, ReadEcRamSendsTheFrameAndCopiesTheReplyUnderTheLock) {
  DeclareBothControllers();
  ASSERT_EQ(bridge->GetECRAM(), 1);
  ops.events.clear();
  ops.replyBytes = {'K', 'B', '1', '2', '3', '4', 'x', 'y'};
  const std::uint8_t frame[2] = {0xD0, 0x08};
  std::uint8_t reply[8] = {};
  EXPECT_EQ(bridge->ReadECRAM(frame, 2, reply, 8), 1);

  ASSERT_EQ(ops.sequences.size(), 1u);
  EXPECT_EQ(ops.sequences[0].written, (std::vector<std::uint8_t>{0xD0, 0x08}));
  EXPECT_EQ(std::vector<std::uint8_t>(reply, reply + 8), ops.replyBytes);
  // The exchange runs on private copies, not on the caller's buffers.
  const auto* list = ops.sequences[0].list.data();
  std::uint64_t writeAddress = 0;
  // Offset 32 of the 80-byte list holds the write buffer's 64-bit address, which is the same
  // offset the fake's Serve reads.
  std::memcpy(&writeAddress, list + 32, 8);
  EXPECT_NE(writeAddress, reinterpret_cast<std::uintptr_t>(frame));
  // Opened, exchanged and closed while the lock was held; nothing stays open.
  const std::vector<std::string> expected = {"lock", "open \\\\.\\RESOURCE_HUB\\0000000000000002",
                                             "sequence 200", "close 200", "unlock"};
  // The connection is opened, used and closed inside one lock/unlock pair; device handles count up
  // from 200.
  EXPECT_EQ(ops.events, expected);
  EXPECT_EQ(ops.openHandles, 0);
  // The exchange waits at most 5000 ms for the bus lock.
  EXPECT_EQ(lock.lastTimeout, std::chrono::milliseconds(5000));
}

TEST_F(BridgeTest, ZeroReplyLengthWritesOnlyLikeWriteEcRam) {
  DeclareBothControllers();
  ASSERT_EQ(bridge->GetECRAM(), 1);
  const std::uint8_t frame[3] = {0x9A, 0x01, 0x02};
  EXPECT_EQ(bridge->ReadECRAM(frame, 3, nullptr, 0), 1);
  EXPECT_EQ(bridge->WriteECRAM(frame, 3), 1);
  ASSERT_EQ(ops.sequences.size(), 2u);
  for (const auto& call : ops.sequences) {
    // Whether a reply is asked for or not, each list is 80 bytes with a transfer count of 1 at
    // byte 8, and bytes 48 to 79, the second transfer's slot, stay zero.
    EXPECT_EQ(call.list.size(), 80u);
    EXPECT_EQ(call.list[8], 1);  // one transfer
    EXPECT_EQ(std::vector<std::uint8_t>(call.list.begin() + 48, call.list.end()),
              std::vector<std::uint8_t>(32, 0));
    EXPECT_EQ(call.written, std::vector<std::uint8_t>(frame, frame + 3));
  }
}

TEST_F(BridgeTest, FailedExchangeReturnsZerosAndItsHandleIsClosedBeforeTheNext) {
  DeclareBothControllers();
  ASSERT_EQ(bridge->GetECRAM(), 1);
  ops.sequenceWorks = false;
  ops.replyBytes.clear();  // the failing hub writes nothing into the read buffer
  const std::uint8_t frame[1] = {0x81};
  std::vector<std::uint8_t> reply(62, 0xAA);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(bridge->ReadECRAM(frame, 1, reply.data(), 62), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "DeviceIoControl IOCTL_SPB_EXECUTE_SEQUENCE failed(errCode:1117).\n");
  // The failure zeroes the caller's reply buffer, overwriting the 0xAA fill.
  EXPECT_EQ(reply, std::vector<std::uint8_t>(62, 0));
  // The failing exchange leaves handle 200 open but still releases the lock.
  EXPECT_TRUE(bridge->Transport().DeviceOpen());
  EXPECT_FALSE(lock.held);

  ops.sequenceWorks = true;
  ops.events.clear();
  EXPECT_EQ(bridge->ReadECRAM(frame, 1, reply.data(), 62), 1);
  // On the next exchange, under the lock, the leftover handle 200 is closed first, and then a
  // fresh handle 201 is opened.
  const std::vector<std::string> expected = {
      "lock",         "close 200", "open \\\\.\\RESOURCE_HUB\\0000000000000002",
      "sequence 201", "close 201", "unlock"};
  EXPECT_EQ(ops.events, expected);
  EXPECT_EQ(ops.openHandles, 0);
}

TEST_F(BridgeTest, HandleLeftByAFailedExchangeIsClosedAtUnload) {
  DeclareBothControllers();
  ASSERT_EQ(bridge->GetECRAM(), 1);
  ops.sequenceWorks = false;
  const std::uint8_t frame[1] = {0xEC};
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(bridge->ReadECRAM(frame, 1, nullptr, 0), 0);
  ::testing::internal::GetCapturedStdout();
  // An enumeration that finds nothing empties the table; the open handle is left alone.
  ops.answers.clear();
  // With no answers the enumeration still succeeds but leaves an empty table, so the next exchange
  // finds no connection while handle 200 stays open.
  ASSERT_EQ(bridge->GetECRAM(), 1);
  EXPECT_EQ(bridge->ReadECRAM(frame, 1, nullptr, 0), 0);
  EXPECT_EQ(ops.openHandles, 1);
  // Destroying the bridge closes the handle the failed exchange left open.
  bridge.reset();
  EXPECT_EQ(ops.openHandles, 0);
  EXPECT_EQ(ops.closed.back(), 200);
}

TEST_F(BridgeTest, BusLockTimeoutFailsTheExchangeWithoutTouchingTheBus) {
  DeclareBothControllers();
  ASSERT_EQ(bridge->GetECRAM(), 1);
  lock.available = false;
  const std::size_t opens = ops.creates.size();
  const std::uint8_t frame[1] = {0xEC};
  std::uint8_t reply[4] = {1, 2, 3, 4};
  EXPECT_EQ(bridge->ReadECRAM(frame, 1, reply, 4), 0);
  EXPECT_EQ(bridge->WriteECRAM(frame, 1), 0);
  // With the lock unavailable, both calls return 0 before any open or sequence, and the read still
  // zeroes its reply buffer.
  EXPECT_EQ(ops.creates.size(), opens);
  EXPECT_TRUE(ops.sequences.empty());
  EXPECT_EQ(std::vector<std::uint8_t>(reply, reply + 4), std::vector<std::uint8_t>(4, 0));
}

TEST_F(BridgeTest, UnopenableConnectionFailsAndReleasesTheLock) {
  DeclareBothControllers();
  ASSERT_EQ(bridge->GetECRAM(), 1);
  ops.devicesOpen = false;
  const std::uint8_t frame[1] = {0xEC};
  EXPECT_EQ(bridge->WriteECRAM(frame, 1), 0);
  EXPECT_TRUE(ops.sequences.empty());
  EXPECT_FALSE(lock.held);
  // A device open that fails releases the lock and leaves no handle recorded as open.
  EXPECT_FALSE(bridge->Transport().DeviceOpen());
}

TEST_F(BridgeTest, MissingBuffersAreRefused) {
  DeclareBothControllers();
  ASSERT_EQ(bridge->GetECRAM(), 1);
  std::uint8_t reply[2];
  // A null frame, or a null reply with a nonzero length, is refused before any bus traffic.
  EXPECT_EQ(bridge->ReadECRAM(nullptr, 1, reply, 2), 0);
  const std::uint8_t frame[1] = {0xEC};
  EXPECT_EQ(bridge->ReadECRAM(frame, 1, nullptr, 2), 0);
  EXPECT_TRUE(ops.sequences.empty());
}

TEST_F(BridgeTest, ReleaseEcRamDoesNothing) {
  DeclareBothControllers();
  ASSERT_EQ(bridge->GetECRAM(), 1);
  const auto events = ops.events;
  // Repeated ReleaseECRAM calls add no events and keep the selection, so later writes still work.
  for (int i = 0; i < 5; ++i) bridge->ReleaseECRAM();
  EXPECT_EQ(ops.events, events);
  EXPECT_STREQ(bridge->DevicePath(), "\\_SB.I2C1");
  const std::uint8_t frame[1] = {0xEC};
  EXPECT_EQ(bridge->WriteECRAM(frame, 1), 1);
}

TEST_F(BridgeTest, ConnectionListingCopiesWholePathsAndZeroExtendedAddresses) {
  char paths[3][260];
  std::uint32_t addresses[3] = {0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF};
  std::memset(paths, '#', sizeof paths);
  // Before any enumeration the listing copies nothing, so the '#' fill and 0xDEADBEEF are left
  // alone.
  bridge->GetI2CDevice(paths, addresses);  // before any enumeration: nothing is copied
  for (const auto& path : paths) EXPECT_EQ(path[0], '#');
  EXPECT_EQ(addresses[0], 0xDEADBEEF);

  DeclareBothControllers();
  ops.answers[5] = I2cDescriptor(true, 0xFF66, "\\_SB.I2C3");
  EXPECT_EQ(bridge->InitI2CDevice(), 3u);
  bridge->GetI2CDevice(paths, addresses);
  EXPECT_STREQ(paths[0], kFirstPath);
  EXPECT_STREQ(paths[1], "\\_SB.I2C3");
  EXPECT_STREQ(paths[2], kSecondPath);
  // Each path is copied as the full 260-byte slot, so the zero padding after the string comes
  // along too.
  EXPECT_EQ(paths[0][259], '\0');  // all 260 bytes, the padding included
  EXPECT_EQ(addresses[0], 0x66u);
  // The 16-bit address 0xFF66 is widened to 32 bits without sign extension.
  EXPECT_EQ(addresses[1], 0xFF66u);
  EXPECT_EQ(addresses[2], 0x66u);
  EXPECT_EQ(bridge->DevicePath()[0], '\0');  // listing selects nothing

  ops.hubOpens = false;
  // When the hub cannot be opened, enumeration reports zero connections.
  EXPECT_EQ(bridge->InitI2CDevice(), 0u);
}

}  // namespace
