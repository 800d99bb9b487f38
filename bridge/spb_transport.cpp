/*
 * Talks to the resource hub through PlatformOps. EnumerateConnections queries every connection id
 * and keeps those whose descriptor is an I2C serial-bus one. OpenI2cDevice opens the hub entry
 * whose address and path match, and ExecuteSequence sends one SPB transfer list to that open
 * device. The connection table and the device handle are shared across calls: a sequence needs a
 * prior open, and an open needs a non-empty table from an earlier enumeration. Failures come back
 * as false; ExecuteSequence also prints a line to stdout.
 */
#include "bridge/spb_transport.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace bridge {
namespace {

constexpr std::uint8_t kSerialBusDescriptor = 0x8E;
constexpr std::uint8_t kSerialBusI2c = 1;

// Where the fields of the serial-bus descriptor sit in the query's output.
struct DescriptorLayout {
  std::size_t typeOffset;
  std::size_t dataLengthOffset;
  std::size_t addressOffset;
  bool checksByte15;
};

// The two layouts differ by one byte: newer builds place each field one byte later, and only the
// older layout requires byte 15 to be zero.
constexpr DescriptorLayout kNewDescriptor{13, 18, 24, false};
constexpr DescriptorLayout kOldDescriptor{12, 17, 23, true};
constexpr std::size_t kTagOffset = 8;
// For example, a data length of 6 read at the data-length offset puts the path at byte 26.
constexpr std::size_t kPathBase = 20;  // the path follows the L bytes of type-specific data

std::uint16_t ReadU16(const std::uint8_t* bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

void WriteLine(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

}  // namespace

SpbTransport::~SpbTransport() { CloseDevice(); }

void SpbTransport::CloseDevice() {
  if (deviceHandle_ == kHubInvalidHandle) return;
  ops_.CloseHandle(deviceHandle_);
  deviceHandle_ = kHubInvalidHandle;
}

bool SpbTransport::ParseDescriptor(const std::uint8_t* out, std::uint32_t returned, bool newLayout,
                                   std::uint32_t id, I2cConnection& entry) {
  const DescriptorLayout& layout = newLayout ? kNewDescriptor : kOldDescriptor;
  const std::size_t available =
      returned < kConnectionQueryOutputLength ? returned : kConnectionQueryOutputLength;
  // Every fixed field read must have been returned; stale or short answers are no connection.
  if (available < layout.addressOffset + 2) return false;
  if (out[kTagOffset] != kSerialBusDescriptor) return false;
  if (out[layout.typeOffset] != kSerialBusI2c) return false;
  if (layout.checksByte15 && out[15] != 0) return false;

  const std::size_t pathOffset = kPathBase + ReadU16(out, layout.dataLengthOffset);
  // The path must start inside the returned bytes. Its length is bounded by what remains, so an
  // unterminated path stops at the end of the answer, and it is then cut to kPathCapacity - 1.
  if (pathOffset >= available) return false;
  const char* path = reinterpret_cast<const char*>(out + pathOffset);
  std::size_t length = strnlen(path, available - pathOffset);
  if (length > kPathCapacity - 1) length = kPathCapacity - 1;

  // entry is reset and filled only after every check has passed, so a rejected answer leaves it
  // untouched.
  entry = I2cConnection{};
  entry.idLow = id;
  entry.idHigh = 0;
  entry.slaveAddress = ReadU16(out, layout.addressOffset);
  std::memcpy(entry.resourcePath, path, length);
  entry.resourcePath[length] = '\0';
  return true;
}

bool SpbTransport::EnumerateConnections() {
  HubOsVersionInfo version{};
  version.size = sizeof version;
  if (!ops_.GetVersion(version)) return false;
  // Builds later than kLastOldLayoutBuild use the shifted descriptor layout.
  const bool newLayout = version.buildNumber > kLastOldLayoutBuild;

  const HubHandle hub =
      ops_.CreateFile(kResourceHubName, kHubGenericRead | kHubGenericWrite, 0, kHubOpenExisting, 0);
  if (hub == kHubInvalidHandle) return false;

  std::array<std::uint8_t, kConnectionQueryOutputLength> out{};
  // The table is cleared only once the hub has opened, so a failed GetVersion or open keeps the
  // previous table.
  table_.Clear();
  // Ids run from 0 through kLastConnectionId inclusive; each id goes into the query input as a
  // 64-bit value at byte 8.
  for (std::uint32_t id = 0; id <= kLastConnectionId; ++id) {
    std::uint8_t in[kConnectionQueryInputLength] = {};
    const std::uint64_t connectionId = id;
    std::memcpy(in + 8, &connectionId, sizeof connectionId);
    // A fresh buffer per id, so nothing of an earlier answer can pass for this one.
    out.fill(0);
    std::uint32_t returned = 0;
    const int result = ops_.DeviceIoControl(hub, kIoctlHubQueryConnectionProperties, in, sizeof in,
                                            out.data(), kConnectionQueryOutputLength, &returned);
    I2cConnection entry;
    // Only a result of exactly 1 counts, so any other value drops that id. Enumeration still
    // returns true when no id matched.
    if (result == 1 && ParseDescriptor(out.data(), returned, newLayout, id, entry)) {
      table_.Append(entry);
    }
  }
  ops_.CloseHandle(hub);
  return true;
}

bool SpbTransport::OpenI2cDevice(const char* path, std::uint32_t address) {
  if (table_.Empty()) return false;
  // Any open device is closed first, even when no entry matches afterwards.
  CloseDevice();
  // Only the low byte of the address is compared, so 0x150 matches a connection at 0x50.
  const auto lowByte = static_cast<std::uint16_t>(address & 0xFFu);
  for (const I2cConnection& entry : table_) {
    if (entry.slaveAddress != lowByte || std::strcmp(entry.resourcePath, path) != 0) continue;
    char name[kPathCapacity];
    // The name is the hub name, a backslash, eight literal zeros, then the id as eight lowercase
    // hex digits; id 26 ends in 000000000000001a.
    std::snprintf(name, sizeof name, "%s\\00000000%08lx", kResourceHubName,
                  static_cast<unsigned long>(entry.idLow));
    deviceHandle_ =
        ops_.CreateFile(name, kHubGenericRead | kHubGenericWrite, kHubShareRead | kHubShareWrite,
                        kHubOpenExisting, kHubAttributeNormal);
    // The first matching entry decides the result; if its open fails, later entries are not tried.
    return deviceHandle_ != kHubInvalidHandle;
  }
  return false;
}

bool SpbTransport::UseWideTransferList() {
  // The list follows the word size of the system, not of the process.
  bool wow64 = false;
  if (HubIsWow64ProcessFn isWow64Process = ops_.LookupIsWow64Process()) {
    int answer = 0;
    wow64 = isWow64Process(ops_.GetCurrentProcess(), &answer) != 0 && answer != 0;
  }
  // The list is wide for a 64-bit process or for a 32-bit process under WOW64. A missing
  // IsWow64Process or a failed query counts as not WOW64.
  return ops_.ProcessIs64Bit() || wow64;
}

bool SpbTransport::ExecuteSequence(const TransferRequest& request) {
  if (deviceHandle_ == kHubInvalidHandle) {
    WriteLine("Device Not Open");
    return false;
  }
  // The layout is chosen anew on each call.
  const SpbTransferList list = BuildTransferList(request, UseWideTransferList());
  std::uint32_t returned = 0;
  // No output buffer is passed, and only a zero result counts as failure.
  if (ops_.DeviceIoControl(deviceHandle_, kIoctlSpbExecuteSequence, list.bytes.data(), list.length,
                           nullptr, 0, &returned) == 0) {
    // The code is shown as the signed 32-bit value the system reports.
    const auto code = static_cast<std::int32_t>(ops_.GetLastError());
    std::printf("DeviceIoControl IOCTL_SPB_EXECUTE_SEQUENCE failed(errCode:%ld).\n",
                static_cast<long>(code));
    std::fflush(stdout);
    return false;
  }
  return true;
}

}  // namespace bridge
