/*
 * Implements the shared test helpers. A function-local static picks this process's machine name
 * and exports it as PACKWATCH_VNB during static initialisation, before any library is loaded.
 * Brantel() and Sorrel() each dlopen their library once and bind its exports into a table of
 * function pointers. The EC, ROM, extended-command and SMBus helpers fill request blocks and call
 * through the Brantel table. VnbTest::UseProfile stops the clock and selects a profile on the
 * machine returned by vnb::Machine::Process().
 */
#include "vnb_test_support.h"

#include "vnb/machine/segment.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <memory>

namespace vnbtest {
namespace {

// Names this process's machine before any library attaches, and removes it at exit.
struct ProcessMachineName {
  // The time is added to the pid so the name differs from a segment left behind by an earlier
  // process that had the same pid.
  ProcessMachineName() {
    name = "/vnb-test-" + std::to_string(getpid()) + "-" + std::to_string(std::time(nullptr));
    setenv("PACKWATCH_VNB", name.c_str(), 1);
    owner = getpid();
  }
  // A forked child inherits this object, so if the child runs its static destructors the pid check
  // stops it from removing the parent's segment.
  ~ProcessMachineName() {
    if (getpid() == owner) vnb::Segment::Remove(name);
  }
  std::string name;
  pid_t owner;
};

// A function-local static is built on first use, so the name is ready even if another translation
// unit's static initialiser asks for it first.
ProcessMachineName& Name() {
  static ProcessMachineName instance;
  return instance;
}
// Forces construction during static initialisation, so PACKWATCH_VNB is set before main and before
// any library attaches to a machine.
const ProcessMachineName& g_nameAtStart = Name();

// A missing export records a non-fatal failure and leaves the entry null, so the remaining
// bindings still run and are reported.
template <class F>
void BindEntry(const Library& library, const char* name, F* entry) {
  *entry = reinterpret_cast<F>(library.Symbol(name));
  if (*entry == nullptr) ADD_FAILURE() << "export " << name << " missing";
}

}  // namespace

// Returns the name fixed at start, even if a test later changes PACKWATCH_VNB for a while.
const std::string& MachineName() { return Name().name; }

// Aborts rather than failing a test, because callers need a reference and have no way to go on
// without a machine.
vnb::Machine& TheMachine() {
  vnb::Machine* machine = vnb::Machine::Process();
  if (machine == nullptr) std::abort();
  return *machine;
}

// RTLD_NOW makes an unresolved dependency fail at dlopen, and dlerror's text is kept for error().
// RTLD_LOCAL keeps this copy's symbols out of the global scope, so a second copy of the same
// library loaded by path does not bind to the first.
Library::Library(const std::string& path) : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
  if (handle_ == nullptr) error_ = dlerror();
}

Library::~Library() {
  if (handle_ != nullptr) dlclose(handle_);
}

// On a library that failed to load, every name yields null instead of calling dlsym on a null
// handle.
void* Library::Symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }

std::string BinPath(const std::string& fileName) {
  return std::string(PACKWATCH_BIN_DIR) + "/" + fileName;
}

// The Library is allocated and never deleted, so the DLL stays mapped for the rest of the process.
// If loading fails, the EXPECT records it and every bind that follows reports its export as
// missing.
const BrantelApi& Brantel() {
  static Library* library = new Library(BinPath("Brantel.dll"));
  static BrantelApi api = [] {
    BrantelApi a;
    EXPECT_TRUE(library->loaded()) << library->error();
#define VNB_TEST_BIND(name, type) BindEntry(*library, #name, &a.name);
    PACKWATCH_EC_LIBRARY_EXPORTS(VNB_TEST_BIND, PACKWATCH_EXPORT_SKIP)
#undef VNB_TEST_BIND
    return a;
  }();
  return api;
}

// Only these three entries are bound here, so calls into Sorrel go through just these functions.
const SorrelApi& Sorrel() {
  static Library* library = new Library(BinPath("Sorrel.dll"));
  static SorrelApi api = [] {
    SorrelApi a;
    EXPECT_TRUE(library->loaded()) << library->error();
    BindEntry(*library, "GetZYLACPIDeviceTypeEx", &a.GetZYLACPIDeviceTypeEx);
    BindEntry(*library, "InitializeZYLACPIDeviceEx", &a.InitializeZYLACPIDeviceEx);
    BindEntry(*library, "One_WMIMethod_INTEx", &a.One_WMIMethod_INTEx);
    return a;
  }();
  return api;
}

// Only block.data is returned; the preset in value is not read back.
std::uint8_t ReadEc(std::uint16_t address) {
  EcMemBlock block{};
  block.address = address;
  block.value = 0xCDCDCDCD;
  Brantel().ECMem3r(&block);
  return block.data;
}

void WriteEc(std::uint16_t address, std::uint8_t value) {
  EcMemBlock block{};
  block.address = address;
  block.value = 0xAB00u | value;  // only the low byte is written
  Brantel().ECMem3w(&block);
}

// For example, 0x34 at lo and 0x12 at lo + 1 give 0x1234.
std::uint16_t ReadEcWord(std::uint16_t lo) {
  const std::uint8_t low = ReadEc(lo);
  const std::uint8_t high = ReadEc(static_cast<std::uint16_t>(lo + 1));
  return static_cast<std::uint16_t>(high << 8 | low);
}

std::uint8_t ReadRom(std::uint16_t address) {
  EcMemBlock block{};
  block.address = address;
  Brantel().RomRead(&block);
  return block.data;
}

// block.data carries the written bytes in and the read bytes out, so the first readCount bytes are
// returned after the call.
std::vector<std::uint8_t> Ext(std::uint8_t command, std::vector<std::uint8_t> written,
                              std::uint8_t readCount) {
  EcExtCmdBlock block{};
  block.command = command;
  block.writeCount = static_cast<std::uint8_t>(written.size());
  block.readCount = readCount;
  for (std::size_t i = 0; i < written.size(); ++i) block.data[i] = written[i];
  Brantel().Ext3rdCmd(&block);
  return std::vector<std::uint8_t>(block.data, block.data + readCount);
}

// Sets the protocol, device address and command registers, then starts the transfer and reads the
// high register before the low one. For example, high 0x11 and low 0x30 give 0x1130, which is
// 4400.
std::uint16_t SmbusWord(std::uint8_t command) {
  Ext(kExtCmdSmbusWriteRegister, {kEcSmbusProtocol, kSmbusProtocolReadWord}, 0);
  Ext(kExtCmdSmbusWriteRegister, {kEcSmbusAddress, kSmartBatteryAddress}, 0);
  Ext(kExtCmdSmbusWriteRegister, {kEcSmbusCommand, command}, 0);
  Ext(kExtCmdSmbusStart, {}, 0);
  const std::uint8_t high = Ext(kExtCmdSmbusReadRegister, {kEcSmbusDataHigh}, 1)[0];
  const std::uint8_t low = Ext(kExtCmdSmbusReadRegister, {kEcSmbusDataLow}, 1)[0];
  return static_cast<std::uint16_t>(high << 8 | low);
}

// The count byte is read again on every pass of the loop, so the text is as long as the count the
// EC holds once the transfer has started.
std::string SmbusBlock(std::uint8_t command, std::uint16_t countAddress, std::uint16_t dataAddress,
                       bool writeRequestedLength, std::uint8_t requested) {
  if (writeRequestedLength) WriteEc(countAddress, requested);
  Ext(kExtCmdSmbusWriteRegister, {kEcSmbusProtocol, kSmbusProtocolReadBlock}, 0);
  Ext(kExtCmdSmbusWriteRegister, {kEcSmbusAddress, kSmartBatteryAddress}, 0);
  Ext(kExtCmdSmbusWriteRegister, {kEcSmbusCommand, command}, 0);
  Ext(kExtCmdSmbusStart, {}, 0);
  std::string text;
  for (std::uint8_t i = 0; i < ReadEc(countAddress); ++i) {
    text += static_cast<char>(ReadEc(static_cast<std::uint16_t>(dataAddress + i)));
  }
  return text;
}

// Stopping the clock first keeps readings fixed for the test. An ASSERT failure here only returns
// from UseProfile, so the caller carries on after it.
void VnbTest::UseProfile(const char* name) {
  vnb::Machine& machine = TheMachine();
  ASSERT_TRUE(machine.SetSpeed(0.0, nullptr));
  std::string error;
  ASSERT_TRUE(machine.SelectProfile(name, &error)) << error;
}

}  // namespace vnbtest
