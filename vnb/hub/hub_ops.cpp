// The resource-hub operations over the virtual notebook: the system version of the profile,
// "\\.\RESOURCE_HUB" with its connection-properties query, connections opened by id, and the
// SPB sequence that runs one I2C exchange with the EC's slave.
#include "abi/hub_ops.h"

#include "vnb/hub/hub_connections.h"
#include "vnb/machine/i2c_slave.h"
#include "vnb/machine/machine.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kHubName = "\\\\.\\RESOURCE_HUB";
// A connection name is kConnectionPrefix followed by exactly kIdDigits lowercase hex digits, so
// the prefix plus 0000000000000012 names connection 18.
constexpr std::string_view kConnectionPrefix = "\\\\.\\RESOURCE_HUB\\";
constexpr std::size_t kIdDigits = 16;
// These describe the 64-bit SPB transfer list as ParseTransferList reads it: a 16-byte header
// whose first word must be 48, followed by one or two 32-byte entries.
constexpr std::uint32_t kSpbListSize64 = 48;
constexpr std::uint32_t kSpbEntrySize64 = 32;
constexpr std::uint32_t kSpbWrite = 2;
constexpr std::uint32_t kSpbRead = 1;
constexpr std::uint32_t kSpbSimpleBuffer = 1;
// Caps each transfer, so a caller's length can never make the frame or reply vectors larger than
// 4096 bytes.
constexpr std::size_t kMaxTransfer = 4096;

// A handle stands either for the hub itself, with connectionId 0 and unused, or for one
// connection, whose id is checked again against the current profile on every sequence.
struct OpenHandle {
  bool isHub;
  std::uint32_t connectionId;
};

// Handles belong to this process, as they do on the platform the transport was written for.
std::mutex g_handleMutex;
// Maps every open handle to its entry; FindHandle, AddHandle and HubCloseHandle each take
// g_handleMutex before touching it.
std::map<HubHandle, OpenHandle> g_handles;
// Handles start at 0x100 and only count up, so the value of a closed handle is not handed out
// again.
HubHandle g_nextHandle = 0x100;
// Per-thread; only Fail writes it, so a successful call leaves the previous error in place.
thread_local std::uint32_t g_lastError = 0;

// Records the error for HubGetLastError and returns 0, the failure value of the int-returning
// entry points.
int Fail(std::uint32_t error) {
  g_lastError = error;
  return 0;
}

// Copies the entry out under the lock, so the caller works on a snapshot even if the handle is
// closed meanwhile.
bool FindHandle(HubHandle handle, OpenHandle* out) {
  std::lock_guard<std::mutex> lock(g_handleMutex);
  auto it = g_handles.find(handle);
  if (it == g_handles.end()) return false;
  *out = it->second;
  return true;
}

HubHandle AddHandle(OpenHandle entry) {
  std::lock_guard<std::mutex> lock(g_handleMutex);
  const HubHandle handle = g_nextHandle++;
  g_handles[handle] = entry;
  return handle;
}

// Reads little-endian. The top byte is widened before its shift so that values of 0x80 and above
// cannot overflow int.
std::uint32_t ReadU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0] | p[1] << 8 | p[2] << 16) |
         static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint64_t ReadU64(const std::uint8_t* p) {
  return static_cast<std::uint64_t>(ReadU32(p)) | static_cast<std::uint64_t>(ReadU32(p + 4)) << 32;
}

// Accepts exactly 16 lowercase hex digits; an uppercase letter or any other character fails.
bool ParseConnectionId(std::string_view digits, std::uint32_t* id) {
  if (digits.size() != kIdDigits) return false;
  std::uint64_t value = 0;
  for (char c : digits) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (digit < 0) return false;
    value = value * 16 + static_cast<std::uint64_t>(digit);
  }
  // The id must fit in 32 bits, so the first eight digits must be zeros: 00000001ffffffff is
  // rejected.
  if (value > 0xFFFFFFFFu) return false;
  *id = static_cast<std::uint32_t>(value);
  return true;
}

// One parsed list entry; buffer is the address taken as is from the caller's 64-bit field.
struct Transfer {
  std::uint32_t direction;
  std::uint32_t format;
  std::uint8_t* buffer;
  std::uint32_t length;
};

// The size word 48 sits at offset 0, the count at offset 8, and the entries from offset 16. Each
// entry holds direction at +0, format at +8, the buffer at +16 and the length at +24. One entry
// needs at least 48 input bytes and two need 80.
bool ParseTransferList(const void* in, std::uint32_t inLength, Transfer transfers[2],
                       std::uint32_t* count) {
  if (in == nullptr || inLength < 16 + kSpbEntrySize64) return false;
  const auto* p = static_cast<const std::uint8_t*>(in);
  if (ReadU32(p) != kSpbListSize64) return false;
  *count = ReadU32(p + 8);
  if (*count < 1 || *count > 2 || inLength < 16 + kSpbEntrySize64 * *count) return false;
  for (std::uint32_t i = 0; i < *count; ++i) {
    const std::uint8_t* e = p + 16 + kSpbEntrySize64 * i;
    transfers[i].direction = ReadU32(e);
    transfers[i].format = ReadU32(e + 8);
    transfers[i].buffer =
        reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(ReadU64(e + 16)));
    transfers[i].length = ReadU32(e + 24);
    // Only simple-buffer transfers of at most 4096 bytes pass; a zero-length entry may carry a
    // null buffer.
    if (transfers[i].format != kSpbSimpleBuffer || transfers[i].length > kMaxTransfer) return false;
    if (transfers[i].length > 0 && transfers[i].buffer == nullptr) return false;
  }
  // The sequence must start with a non-empty write and may add at most one read.
  if (transfers[0].direction != kSpbWrite || transfers[0].length == 0) return false;
  if (*count == 2 && transfers[1].direction != kSpbRead) return false;
  return true;
}

// The input is a query holding a 64-bit connection id at offset 8. The properties are built into
// out for the profile's hub build, and a build that produces 0 bytes is reported as an invalid
// parameter.
int QueryConnection(const void* in, std::uint32_t inLength, void* out, std::uint32_t outLength,
                    std::uint32_t* returned) {
  if (in == nullptr || inLength < 16 || out == nullptr) return Fail(kHubErrorInvalidParameter);
  const std::uint64_t id = ReadU64(static_cast<const std::uint8_t*>(in) + 8);
  vnb::Machine* machine = vnb::Machine::Process();
  if (machine == nullptr) return Fail(kHubErrorIoDevice);
  const vnb::Profile* profile = nullptr;
  {
    // The observing session is used only to fetch the profile; the profile record itself is used
    // after the session closes.
    vnb::Session session(*machine, vnb::HostRequest::kObserve);
    profile = &vnb::ProfileAt(session.state().config.profile);
  }
  // The connection table is rebuilt from the profile on every query rather than cached.
  const std::vector<vnb::HubConnection> table = vnb::HubConnectionsOf(*profile);
  const vnb::HubConnection* connection = vnb::FindHubConnection(table, id);
  if (connection == nullptr) return Fail(kHubErrorFileNotFound);
  const std::size_t n = vnb::BuildConnectionProperties(*connection, profile->hubBuild,
                                                       static_cast<std::uint8_t*>(out), outLength);
  if (n == 0) return Fail(kHubErrorInvalidParameter);
  if (returned != nullptr) *returned = static_cast<std::uint32_t>(n);
  return 1;
}

// Validates the list before touching the machine, so a malformed request fails without opening a
// session.
int ExecuteSequence(std::uint32_t connectionId, const void* in, std::uint32_t inLength,
                    std::uint32_t* returned) {
  Transfer transfers[2] = {};
  std::uint32_t count = 0;
  if (!ParseTransferList(in, inLength, transfers, &count)) return Fail(kHubErrorInvalidParameter);
  vnb::Machine* machine = vnb::Machine::Process();
  if (machine == nullptr) return Fail(kHubErrorIoDevice);

  // The write bytes are copied out of the caller's buffer before the session opens. The reply goes
  // back only after a successful exchange, so the caller's read buffer is untouched on any
  // failure.
  std::vector<std::uint8_t> frame(transfers[0].buffer, transfers[0].buffer + transfers[0].length);
  std::vector<std::uint8_t> reply(count == 2 ? transfers[1].length : 0);
  {
    vnb::Session session(*machine);
    vnb::MachineState& s = session.state();
    const vnb::Profile& profile = vnb::ProfileAt(s.config.profile);
    const std::vector<vnb::HubConnection> table = vnb::HubConnectionsOf(profile);
    // Looks the id up again in the current profile, so a handle opened under another profile fails
    // here once its connection is gone.
    const vnb::HubConnection* connection = vnb::FindHubConnection(table, connectionId);
    // Only the EC's slave answers; the other devices do not speak its frames.
    if (connection == nullptr || !connection->isEc) return Fail(kHubErrorIoDevice);
    // The injected I2C fault reports a timeout rather than an I/O error, and no exchange runs.
    if (s.config.faults & vnb::FaultBit(vnb::Fault::kI2cFail)) return Fail(kHubErrorSemTimeout);
    if (!vnb::I2cExchange(s, frame.data(), frame.size(), reply.data(), reply.size())) {
      return Fail(kHubErrorIoDevice);
    }
  }
  if (!reply.empty()) std::memcpy(transfers[1].buffer, reply.data(), reply.size());
  // Counts bytes in both directions: a 3-byte write with an 8-byte read reports 11.
  if (returned != nullptr) *returned = static_cast<std::uint32_t>(frame.size() + reply.size());
  return 1;
}

// Answers every process with "not WOW64". Only a null output pointer fails, and that failure does
// not set the last error.
int IsWow64False(HubHandle process, int* isWow64) {
  (void)process;
  if (isWow64 == nullptr) return 0;
  *isWow64 = 0;  // a 64-bit process
  return 1;
}

}  // namespace

extern "C" {

// The caller must set size to sizeof(HubOsVersionInfo); a mismatch fails before the machine is
// consulted.
int HubGetVersionEx(HubOsVersionInfo* info) {
  if (info == nullptr || info->size != sizeof(HubOsVersionInfo))
    return Fail(kHubErrorInvalidParameter);
  vnb::Machine* machine = vnb::Machine::Process();
  if (machine == nullptr) return Fail(kHubErrorIoDevice);
  std::uint32_t build = 0;
  {
    vnb::Session session(*machine, vnb::HostRequest::kObserve);
    build = vnb::ProfileAt(session.state().config.profile).hubBuild;
  }
  // Zeroes every field after size, so any field not set below reads as 0.
  std::memset(reinterpret_cast<std::uint8_t*>(info) + sizeof info->size, 0,
              sizeof *info - sizeof info->size);
  // Builds before the new descriptor layout belong to the 6.x systems.
  info->majorVersion = build >= vnb::kHubNewLayoutBuild ? 10 : 6;
  info->minorVersion = build >= vnb::kHubNewLayoutBuild ? 0 : 2;
  info->buildNumber = build;
  info->platformId = 2;
  return 1;
}

HubHandle HubCreateFileA(const char* name, std::uint32_t access, std::uint32_t share,
                         std::uint32_t disposition, std::uint32_t flags) {
  (void)access;
  (void)share;
  (void)flags;
  // Only opening an existing object is supported; access, share mode and flags are ignored.
  if (name == nullptr || disposition != kHubOpenExisting) {
    Fail(kHubErrorInvalidParameter);
    return kHubInvalidHandle;
  }
  const std::string_view text(name);
  // The bare hub name opens the hub handle. Any longer name must start with the prefix and carry a
  // well-formed id that is known to the profile.
  if (text == kHubName) return AddHandle({true, 0});
  if (text.size() > kConnectionPrefix.size() &&
      text.substr(0, kConnectionPrefix.size()) == kConnectionPrefix) {
    std::uint32_t id = 0;
    vnb::Machine* machine = vnb::Machine::Process();
    if (machine != nullptr && ParseConnectionId(text.substr(kConnectionPrefix.size()), &id)) {
      std::uint32_t profileIndex = 0;
      {
        vnb::Session session(*machine, vnb::HostRequest::kObserve);
        profileIndex = session.state().config.profile;
      }
      const std::vector<vnb::HubConnection> table =
          vnb::HubConnectionsOf(vnb::ProfileAt(profileIndex));
      // A well-formed id that is absent from the active profile's table is still rejected.
      if (vnb::FindHubConnection(table, id) != nullptr) return AddHandle({false, id});
    }
  }
  // Every name that reaches this point fails as file not found, including a well-formed id when
  // there is no machine.
  Fail(kHubErrorFileNotFound);
  return kHubInvalidHandle;
}

int HubDeviceIoControl(HubHandle handle, std::uint32_t code, const void* in, std::uint32_t inLength,
                       void* out, std::uint32_t outLength, std::uint32_t* returned) {
  OpenHandle entry{};
  if (!FindHandle(handle, &entry)) return Fail(kHubErrorInvalidHandle);
  // Zeroed first, so every failure below reports 0 bytes.
  if (returned != nullptr) *returned = 0;
  // Hub handles accept only the properties query, and connection handles accept only the SPB
  // sequence; any other pairing is an invalid parameter.
  if (entry.isHub && code == kIoctlHubQueryConnectionProperties) {
    return QueryConnection(in, inLength, out, outLength, returned);
  }
  if (!entry.isHub && code == kIoctlSpbExecuteSequence)
    return ExecuteSequence(entry.connectionId, in, inLength, returned);
  return Fail(kHubErrorInvalidParameter);
}

int HubCloseHandle(HubHandle handle) {
  std::lock_guard<std::mutex> lock(g_handleMutex);
  // An unknown or already closed handle reports an invalid handle.
  if (g_handles.erase(handle) == 0) return Fail(kHubErrorInvalidHandle);
  return 1;
}

std::uint32_t HubGetLastError() { return g_lastError; }

// Always hands back the stub, so a caller that looks the function up always finds it.
HubIsWow64ProcessFn HubLookupIsWow64Process() { return &IsWow64False; }

// The pseudo handle of the current process, as the platform gives it.
HubHandle HubGetCurrentProcess() { return -1; }

}  // extern "C"
