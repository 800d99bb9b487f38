// The program session against a private virtual notebook: the path each machine makes the
// start-up choose, the start-up failures, records that follow the machine, the refresh worker's
// set-point writes and I2C failure box, and the shutdown.
#include "abi/carried_libraries.h"
#include "session/program_session.h"

#include "battery/battery_address_table.h"
#include "battery/battery_func_3th.h"
#include "hw/acpi_library.h"
#include "os/folders.h"
#include "os/named_object.h"
#include "os/object_service.h"
#include "resources/resource_table.h"
#include "tests/e2e/e2e_fixture.h"
#include "tests/support/fake_smbus_clock.h"
#include "vnb/com/hotkey_device.h"
#include "vnb/machine/ec_map.h"
#include "vnb/machine/identity.h"
#include "vnb/machine/profiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

using session::ProgramSession;
using namespace std::chrono_literals;

// Long enough for any refresh on a loaded machine; only a hang runs into it.
constexpr auto kPatience = 30s;

// Records what the session asks of its window and answers every box at once, unless told to
// hold boxes raised on the worker until ReleaseWaitingMessages.
class RecordingHost final : public session::ISessionHost {
 public:
  // One box the session asked for: its text, its caption and the owned flag exactly as ShowMessage
  // received them. They are kept in call order so tests can check both how many boxes appeared and
  // what each one said.
  struct Message {
    std::wstring text;
    std::wstring caption;
    bool owned;
  };

  // The index must be 0 or 1, since refreshed_ has only two slots. The notify wakes any WaitUntil
  // whose condition depends on the refresh counts.
  void BatteryRefreshed(int index) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++refreshed_[index];
    changed_.notify_all();
  }

  // The box is recorded and announced before the thread may block. This lets a test that waits for
  // the message count see a worker's box while that worker is still held inside this call.
  void ShowMessage(std::wstring text, std::wstring caption, bool owned) override {
    std::unique_lock<std::mutex> lock(mutex_);
    messages_.push_back({std::move(text), std::move(caption), owned});
    changed_.notify_all();
    // Only boxes raised off the thread that built the host are held, so the test's own thread
    // never blocks here. The wait releases mutex_, so other host calls keep working, and released_
    // is never cleared: once set, every later box returns at once.
    if (holdWorkerBoxes_ && std::this_thread::get_id() != uiThread_) {
      changed_.wait(lock, [this] { return released_; });
    }
  }

  // Nothing in these tests calls this directly, so a held worker box can only return after a call
  // from the session.
  void ReleaseWaitingMessages() override {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

  // Must run before the worker can raise a box; the last test sets it before StartFully for that
  // reason.
  void HoldWorkerBoxes() {
    std::lock_guard<std::mutex> lock(mutex_);
    holdWorkerBoxes_ = true;
  }
  // Returns a copy taken under the lock, so the caller can inspect it while the worker keeps
  // appending.
  std::vector<Message> Messages() {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
  }
  int Refreshed(int index) {
    std::lock_guard<std::mutex> lock(mutex_);
    return refreshed_[index];
  }
  // Waits (bounded) until `done` holds; the host's lock is held while it is evaluated.
  bool WaitUntil(const std::function<bool()>& done) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kPatience, done);
  }
  // Takes no lock; meant only for use inside a WaitUntil predicate, where mutex_ is already held.
  int RefreshedLocked(int index) const { return refreshed_[index]; }
  std::size_t MessageCountLocked() const { return messages_.size(); }

 private:
  // Guards every field below, and changed_ is signalled on each refresh, box and release.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Message> messages_;
  // Refresh counts for the first and second battery, indexed 0 and 1.
  int refreshed_[2] = {0, 0};
  bool holdWorkerBoxes_ = false;
  bool released_ = false;
  // Captured when the host is built; host_ is a fixture member, so this is the test's own thread.
  const std::thread::id uiThread_ = std::this_thread::get_id();
};

// The EC's SMBus pauses, stopped at the first one after Arm() until Open().
class GateClock final : public battery::SmbusClock {
 public:
  // Before Arm every pause runs straight through. Between Arm and Open, each pause that arrives
  // sets entered_ and blocks, so the worker stops at its next SMBus pause.
  void Sleep(std::chrono::microseconds duration) override {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (armed_ && !open_) {
        entered_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
      }
    }
    // The real pause is taken after the lock is dropped, so a long pause cannot hold up Open or
    // WaitEntered.
    std::this_thread::sleep_for(duration);
  }
  // Time is real, so any deadlines based on it keep running while the gate is closed.
  std::chrono::steady_clock::time_point Now() override { return std::chrono::steady_clock::now(); }

  // Arming only after start-up lets the start-up's own SMBus traffic pass without stopping.
  void Arm() {
    std::lock_guard<std::mutex> lock(mutex_);
    armed_ = true;
  }
  // False if no SMBus pause reached the gate within kPatience.
  bool WaitEntered() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kPatience, [this] { return entered_; });
  }
  // open_ stays set, so every held pause and every later one goes through.
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool armed_ = false;
  bool entered_ = false;
  bool open_ = false;
};

// Widens one byte at a time, with no multibyte decoding. Casting through unsigned char keeps bytes
// at or above 0x80 from turning negative, so byte 0xE9 becomes U+00E9; plain ASCII such as "AB"
// becomes L"AB".
std::wstring Widen(const char* text) {
  std::wstring wide;
  for (const char* p = text; *p != '\0'; ++p)
    wide += static_cast<wchar_t>(static_cast<unsigned char>(*p));
  return wide;
}

// Parameterised cases named after their profile ("window-wmi" becomes "windowwmi").
struct ByProfile {
  // Hyphens are dropped because googletest accepts only letters, digits and underscores in
  // parameter names.
  static std::string Name(const char* profile) {
    std::string name = profile;
    std::erase(name, '-');
    return name;
  }
  // Accepts both parameter kinds used below: a bare profile name, or a case struct carrying one in
  // its profile field.
  template <class Param>
  std::string operator()(const ::testing::TestParamInfo<Param>& param) const {
    if constexpr (std::is_same_v<Param, const char*>) {
      return Name(param.param);
    } else {
      return Name(param.param.profile);
    }
  }
};

// The name must be a known profile; the test suites only pass names that appear in their own value
// lists.
const vnb::Profile& ProfileNamed(const char* name) {
  return vnb::ProfileAt(vnb::FindProfile(name).value());
}

class SessionTest : public e2e::E2eTest {
 protected:
  // The base set-up runs first, so the virtual machine exists before its hot-key object service is
  // installed.
  void SetUp() override {
    E2eTest::SetUp();
    // The program's entry installs the machine's object service as it installs the resources.
    os::SetObjectProvider(vnb::HotKeyDeviceProvider());
  }
  // The session is destroyed before the base tear-down, so its shutdown runs while the machine and
  // folders still exist.
  void TearDown() override {
    session_.reset();
    E2eTest::TearDown();
  }

  // make_unique builds the new session before the assignment destroys the old one, so the two
  // briefly coexist. Tests that need the old one gone reset session_ first.
  ProgramSession& Make(session::SessionOptions options = {}) {
    session_ = std::make_unique<ProgramSession>(host_, options);
    return *session_;
  }

  // The window's start-up up to the identity check; false at the first failing step.
  bool StartUp() {
    // Short-circuit evaluation keeps the window's order: if the instance name is not won, nothing
    // is probed, and without backends no worker is started.
    return session_->AcquireSingleInstance() && session_->ProbeBackends() &&
           session_->StartWorker();
  }
  // A whole start-up as the window runs it, panels' set-points included.
  void StartFully(const char* profile, session::SessionOptions options = {}) {
    // The profile is chosen before the session exists, so the session's start-up sees that
    // machine. The two InitThrottleSetPoints calls set up the panels for battery 0 and battery 1.
    UseProfile(profile);
    Make(options);
    ASSERT_TRUE(StartUp());
    ASSERT_TRUE(session_->CheckEcIdentity().valid);
    session_->InitThrottleSetPoints(0);
    session_->InitThrottleSetPoints(1);
  }

  // One timer tick's refresh, waited for until both batteries are done.
  void RefreshOnce() {
    // The count is read before the request, so a refresh that finishes right after the request is
    // still noticed. The second battery's count is used because it only rises once both batteries
    // are done.
    const int before = host_.Refreshed(1);
    session_->RequestRefresh();
    ASSERT_TRUE(host_.WaitUntil([&] { return host_.RefreshedLocked(1) > before; }));
  }

  // Returns the session's snapshot by value, so later refreshes do not change what the test holds.
  interp::BatteryInfo Record(int index) { return session_->Snapshot(index); }

  // The machine's packs and set-point words at this instant.
  struct Observed {
    // Copies of the machine's pack slots, one per battery slot.
    vnb::BatterySlot slots[vnb::kBatterySlots];
    bool acPlugged;
    std::uint16_t setPointWord[vnb::kBatterySlots][2];  // [slot][0 on, 1 off]
  };
  // Uses an observe-only machine session and copies each value out at once, so later refreshes or
  // faults do not change the result.
  Observed Observe() {
    vnb::Session observe(machine(), vnb::HostRequest::kObserve);
    const vnb::MachineState& state = observe.state();
    Observed seen{};
    for (std::size_t i = 0; i < vnb::kBatterySlots; ++i) {
      seen.slots[i] = state.slots[i];
      seen.setPointWord[i][0] = vnb::SetPointWord(state, i, true);
      seen.setPointWord[i][1] = vnb::SetPointWord(state, i, false);
    }
    // The config byte is reduced to a bool for comparison with the record's acPresent.
    seen.acPlugged = state.config.acPlugged != 0;
    return seen;
  }

  // host_ is declared before session_, so it is destroyed after it; the session is built with a
  // reference to host_.
  RecordingHost host_;
  std::unique_ptr<ProgramSession> session_;
};

// --- Start-up on every machine ----------------------------------------------------------------

enum class DriverMode { kNotCalled, kPorts, kWmiBuffer };
// The order must match the tables array in the path test, because Table is cast to an index into
// it.
enum class Table { kA, kB, kC };

// One machine's expected start-up outcome: the backend, the I2C and cycle-count flags, how the EC
// driver was called, which libraries and wrapper exist, and the layout chosen.
struct PathCase {
  const char* profile;
  std::int32_t backendKind;
  std::uint8_t i2cMode;
  std::uint8_t cycleCountReadable;
  DriverMode driverMode;
  bool ecLibraryLoaded;  // and with it the ACPI library: neither is loaded on the I2C paths
  bool wrapperMade;
  std::uint8_t alternateMap;
  Table table;
  std::size_t versionChars = 8;  // the mailbox hands out six
};

class StartUpPath : public SessionTest, public ::testing::WithParamInterface<PathCase> {};

// Runs the start-up up to the worker, then checks the path chosen, the library copies and the EC
// identity on that machine.
TEST_P(StartUpPath, ChoosesThePathTheMachineOffers) {
  const PathCase& c = GetParam();
  UseProfile(c.profile);
  ProgramSession& s = Make();
  ASSERT_TRUE(StartUp());
  EXPECT_EQ(s.backendKind(), c.backendKind);
  EXPECT_EQ(s.i2cMode(), c.i2cMode);
  EXPECT_EQ(s.cycleCountReadable(), c.cycleCountReadable);
  EXPECT_TRUE(s.workerStarted());
  // The mode encodes how the driver was started: 0 means it was never called, 1 means the port
  // path, and anything above 1 means the WMI buffer path.
  switch (c.driverMode) {
    case DriverMode::kNotCalled:
      EXPECT_EQ(s.ecDriverMode(), 0u);
      break;
    case DriverMode::kPorts:
      EXPECT_EQ(s.ecDriverMode(), 1u);
      break;
    case DriverMode::kWmiBuffer:
      EXPECT_GT(s.ecDriverMode(), 1u);
      break;
  }

  // Nothing lies in place in this fresh folder: every library loaded is a copy this run wrote.
  EXPECT_NE(s.bridgeBinding().module, nullptr);
  // keepFile 0 marks a copy that the session wrote itself and must delete again.
  EXPECT_EQ(s.bridgeBinding().keepFile, 0u);
  EXPECT_TRUE(std::filesystem::exists(s.bridgeBinding().path));
  EXPECT_EQ(s.ecLibraryBinding().module != nullptr, c.ecLibraryLoaded);
  // The ACPI library is tried exactly when the EC library was loaded, and on these machines
  // loading it always succeeds.
  EXPECT_EQ(s.acpiLibraryTried(), c.ecLibraryLoaded);
  EXPECT_EQ(s.acpiLibraryLoaded(), c.ecLibraryLoaded);
  if (c.ecLibraryLoaded) {
    EXPECT_EQ(s.ecLibraryBinding().keepFile, 0u);
    EXPECT_TRUE(std::filesystem::exists(s.ecLibraryBinding().path));
    EXPECT_EQ(s.acpiLibraryBinding().library.keepFile, 0u);
    // Three different copies, each under its own name.
    EXPECT_NE(s.ecLibraryBinding().path, s.bridgeBinding().path);
    EXPECT_NE(s.acpiLibraryBinding().library.path, s.ecLibraryBinding().path);
  } else {
    EXPECT_EQ(s.acpiLibraryBinding().library.module, nullptr);
  }
  EXPECT_EQ(s.acpiWrapperMade(), c.wrapperMade);

  const session::EcIdentity identity = s.CheckEcIdentity();
  const vnb::Profile& profile = ProfileNamed(c.profile);
  ASSERT_TRUE(identity.valid) << std::string(identity.versionText.begin(),
                                             identity.versionText.end());
  // Only the first versionChars characters are expected. With 8, a longer profile version is
  // compared by its first eight characters only; the mailbox case compares six.
  EXPECT_EQ(identity.versionText, Widen(profile.version).substr(0, c.versionChars));
  char chip[8];
  // The chip id is printed as four uppercase hex digits with leading zeros, so 0x12 gives "0012"
  // and 0x5570 gives "5570".
  std::snprintf(chip, sizeof chip, "%04X", static_cast<unsigned>(profile.chipId));
  EXPECT_EQ(identity.chipLabel, Widen(chip));
  EXPECT_TRUE(identity.failureText.empty());
  EXPECT_EQ(s.alternateMap(), c.alternateMap);
  EXPECT_EQ(s.accessorAlternateMap(), c.alternateMap);
  // The order A, B, C matches Table, so Table::kC picks the third entry.
  const battery::BatteryAddressRecord* tables[] = {battery::kAddressTableA, battery::kAddressTableB,
                                                   battery::kAddressTableC};
  EXPECT_EQ(s.batteryAddressTable(), tables[static_cast<int>(c.table)]);
  // A successful start-up on any of these machines raises no box.
  EXPECT_TRUE(host_.Messages().empty());
}

// One case per machine profile. The names come from ByProfile, so "one-battery" runs as
// "onebattery".
INSTANTIATE_TEST_SUITE_P(
    Profiles, StartUpPath,
    ::testing::Values(PathCase{"i2c", session::kBackendI2cFirst, 1, 1, DriverMode::kNotCalled,
                               false, false, 0, Table::kA},
                      PathCase{"i2c-pci", session::kBackendI2cSecond, 1, 1, DriverMode::kNotCalled,
                               false, false, 0, Table::kA},
                      PathCase{"mailbox", session::kBackendMailbox, 0, 1, DriverMode::kPorts, true,
                               false, 0, Table::kA, 6},
                      PathCase{"window-wmi", session::kBackendThirdWindow, 0, 1,
                               DriverMode::kWmiBuffer, true, true, 0, Table::kA},
                      PathCase{"window-com", session::kBackendThirdWindow, 0, 1, DriverMode::kPorts,
                               true, true, 0, Table::kA},
                      PathCase{"window-noacpi", session::kBackendThirdWindow, 0, 0,
                               DriverMode::kPorts, true, false, 0, Table::kA},
                      PathCase{"alt-sl", session::kBackendThirdWindow, 0, 1, DriverMode::kPorts,
                               true, true, 1, Table::kB},
                      PathCase{"alt-kl", session::kBackendThirdWindow, 0, 1, DriverMode::kPorts,
                               true, true, 1, Table::kC},
                      PathCase{"one-battery", session::kBackendThirdWindow, 0, 1,
                               DriverMode::kWmiBuffer, true, true, 0, Table::kA}),
    ByProfile());

// --- Start-up failures ------------------------------------------------------------------------

TEST_F(SessionTest, SecondInstanceIsRefusedWhileTheFirstHoldsTheName) {
  // window-wmi is used only as a machine where the full start-up works; this test stops after the
  // instance check.
  UseProfile("window-wmi");
  ProgramSession& first = Make();
  ASSERT_TRUE(first.AcquireSingleInstance());
  {
    RecordingHost otherHost;
    // The second session lives in an inner scope, so it is destroyed before the first session is
    // reset.
    ProgramSession second(otherHost);
    EXPECT_FALSE(second.AcquireSingleInstance());
  }
  // Another process's holder counts the same; once the first session is gone the name is free.
  session_.reset();
  // A named mutex held directly stands in for another process holding the instance name.
  os::NamedMutex elsewhere(session::kSingleInstanceName);
  ASSERT_TRUE(elsewhere.TryLock());
  // A fresh session is refused while the name is held from outside.
  EXPECT_FALSE(Make().AcquireSingleInstance());
  elsewhere.Unlock();
  // The same session object succeeds once the name is free, so a refused acquisition can be
  // retried.
  EXPECT_TRUE(session_->AcquireSingleInstance());
}

// With the driver fault set, probing fails after the library copies are written. The test then
// shows that an ordinary destruction removes them.
TEST_F(SessionTest, DriverThatFailsToLoadEndsTheStartUpAndLeavesNoCopies) {
  UseProfile("window-wmi");
  ASSERT_TRUE(machine().SetFault(vnb::Fault::kDriverLoadFail, true));
  ProgramSession& s = Make();
  ASSERT_TRUE(s.AcquireSingleInstance());
  EXPECT_FALSE(s.ProbeBackends());
  EXPECT_EQ(s.ecDriverMode(), 0u);
  // The ACPI library is never tried once the driver has failed to load.
  EXPECT_FALSE(s.acpiLibraryTried());
  const std::filesystem::path bridgeCopy = s.bridgeBinding().path;
  const std::filesystem::path ecCopy = s.ecLibraryBinding().path;
  // The paths are captured before the reset, because they cannot be asked for once the session is
  // gone.
  const std::filesystem::path privateDir = os::PrivateRunDirectory();
  // The EC copy must exist first; otherwise its later absence would not show that the shutdown
  // removed it.
  ASSERT_TRUE(std::filesystem::exists(ecCopy));
  session_.reset();  // the same shutdown as a normal close
  EXPECT_FALSE(std::filesystem::exists(bridgeCopy));
  EXPECT_FALSE(std::filesystem::exists(ecCopy));
  EXPECT_FALSE(std::filesystem::exists(privateDir));
  EXPECT_TRUE(host_.Messages().empty());
}

TEST_F(SessionTest, MissingBridgeLibraryEndsTheStartUpSilently) {
  UseProfile("window-wmi");
  // With no resource finder, no carried bridge library can be found, so probing stops before any
  // library is loaded.
  hw::SetResourceFinder(nullptr);  // no carried copy, and nothing in the res folder
  ProgramSession& s = Make();
  ASSERT_TRUE(s.AcquireSingleInstance());
  EXPECT_FALSE(s.ProbeBackends());
  EXPECT_EQ(s.bridgeBinding().module, nullptr);
  EXPECT_EQ(s.ecLibraryBinding().module, nullptr);
  EXPECT_TRUE(host_.Messages().empty());
}

// The program without its carried ACPI library (and none beside it).
std::span<const std::uint8_t> ResourcesWithoutAcpiLibrary(int id, std::string_view type) {
  // An empty span reports the ACPI library resource as missing; every other resource is looked up
  // as usual.
  if (id == contract::kAcpiLibraryResource) return {};
  return resources::FindResource(id, type);
}

// A missing ACPI library costs cycle-count reading and the ACPI wrapper, and raises one owned box,
// but the start-up still succeeds on the third window backend.
TEST_F(SessionTest, AcpiLibraryThatCannotBeLoadedIsReportedThroughTheHostAndTheStartUpGoesOn) {
  UseProfile("window-wmi");
  hw::SetResourceFinder(ResourcesWithoutAcpiLibrary);
  ProgramSession& s = Make();
  ASSERT_TRUE(StartUp());
  EXPECT_TRUE(s.acpiLibraryTried());
  EXPECT_FALSE(s.acpiLibraryLoaded());
  EXPECT_FALSE(s.cycleCountReadable());
  EXPECT_EQ(s.backendKind(), session::kBackendThirdWindow);
  EXPECT_FALSE(s.acpiWrapperMade());
  const std::vector<RecordingHost::Message> messages = host_.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, L"Sorrel.dll Loading Error !!");
  EXPECT_EQ(messages[0].caption, L"Error");
  EXPECT_TRUE(messages[0].owned);
}

TEST_F(SessionTest, InvalidVersionTextFailsTheIdentityCheckWithItsText) {
  UseProfile("window-wmi");
  // The bad-version fault makes the EC report a version text that the validity rule rejects.
  ASSERT_TRUE(machine().SetFault(vnb::Fault::kBadVersion, true));
  ProgramSession& s = Make();
  ASSERT_TRUE(StartUp());
  const session::EcIdentity identity = s.CheckEcIdentity();
  EXPECT_FALSE(identity.valid);
  EXPECT_EQ(identity.versionText,
            L"NVAP3\x1B"
            L"05");
  // The failure text quotes the raw version text inside its brackets, and no chip label is
  // produced.
  EXPECT_EQ(identity.failureText,
            L"This is not Norvane OEM model.\nError code = [NVAP3\x1B"
            L"05]");
  EXPECT_TRUE(identity.chipLabel.empty());
}

// The cases pin the rule down as far as they go. Six or eight characters pass, and so does a
// longer printable text containing a space and a tilde. Empty, five and seven characters fail, as
// does any character below space or at 0x7F and above.
TEST_F(SessionTest, VersionTextValidity) {
  const struct {
    const wchar_t* text;
    bool valid;
  } cases[] = {
      {L"ABCDEF", true},
      {L"NVAP3105", true},
      {L"NVAP3105XYZ ~", true},
      {L"", false},
      {L"ABCDE", false},
      {L"ABCDEFG", false},
      {L"ABC\x01"
       L"EF",
       false},
      {L"NVAP310\x7F", false},
      {L"NVAP31\x80"
       L"5",
       false},
  };
  for (const auto& c : cases) {
    // The length is printed so that a failing case can be told apart when the text itself holds
    // control bytes.
    EXPECT_EQ(ProgramSession::IsValidEcVersion(c.text), c.valid) << std::wstring(c.text).size();
  }
}

// A COM initialisation failure prevents the wrapper from being made, which raises one box that is
// not owned. The start-up and the identity check still succeed.
TEST_F(SessionTest, WrapperThatCannotBeMadeShowsSmbusErrorOnceAndStarts) {
  UseProfile("window-com");
  ASSERT_TRUE(machine().SetFault(vnb::Fault::kComInitFail, true));
  ProgramSession& s = Make();
  ASSERT_TRUE(StartUp());
  ASSERT_TRUE(s.CheckEcIdentity().valid);
  EXPECT_EQ(s.backendKind(), session::kBackendThirdWindow);
  EXPECT_FALSE(s.acpiWrapperMade());
  const std::vector<RecordingHost::Message> messages = host_.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, L"CoInitialize fail");
  EXPECT_EQ(messages[0].caption, L"SMBus error");
  EXPECT_FALSE(messages[0].owned);
  // The first battery lives in EC RAM and still refreshes.
  RefreshOnce();
  EXPECT_TRUE(Record(0).present);
  // Later refreshes raise no second box for the missing wrapper.
  EXPECT_EQ(host_.Messages().size(), 1u);
}

// The I2C fault is switched on after probing, so the worker's start-up step is the first to meet
// it.
TEST_F(SessionTest, I2cThatStopsAnsweringBeforeTheWorkerChoosesFailsTheStartUp) {
  UseProfile("i2c");
  ProgramSession& s = Make();
  ASSERT_TRUE(s.AcquireSingleInstance());
  ASSERT_TRUE(s.ProbeBackends());
  ASSERT_TRUE(machine().SetFault(vnb::Fault::kI2cFail, true));
  // The EC library was never loaded: no mailbox or window is tried through empty tables.
  EXPECT_FALSE(s.StartWorker());
  // Neither the EC accessor nor the battery object is left behind after the failed step.
  EXPECT_FALSE(s.ecAccessorMade());
  EXPECT_FALSE(s.batteryObjectMade());
  session_.reset();
}

// --- Records follow the machine ---------------------------------------------------------------

void ExpectRecordMatchesPack(const interp::BatteryInfo& info, const vnb::BatterySlot& slot) {
  // Expected values are derived from the raw pack state the machine holds.
  const vnb::PackReadings& r = slot.readings;
  const vnb::PackIdentity& id = slot.identity;
  ASSERT_TRUE(info.present);
  EXPECT_FALSE(info.identityUnavailable);
  // Charging is bit 1 of the state byte, so a state byte of 0x03 means charging and 0x01 does not.
  EXPECT_EQ(info.charging, (r.stateByte & 0x02) != 0);
  EXPECT_EQ(info.batteryMode, r.mode);
  // Deci-Kelvin to Celsius: 2981 gives (2981 - 2731) / 10 = 25.0.
  EXPECT_NEAR(info.temperature, (r.temperatureDeciKelvin - 2731) / 10.0, 0.02);
  EXPECT_EQ(info.voltage, r.voltage);
  EXPECT_EQ(info.current, r.current);
  EXPECT_EQ(info.averageCurrent, r.averageCurrent);
  EXPECT_EQ(info.maxError, r.maxError);
  EXPECT_EQ(info.relativeStateOfCharge, r.relativeStateOfCharge);
  EXPECT_EQ(info.absoluteStateOfCharge, r.absoluteStateOfCharge);
  EXPECT_EQ(info.remainingCapacity, r.remaining);
  EXPECT_EQ(info.fullChargeCapacity, r.fullCharge);
  EXPECT_EQ(info.runTimeToEmpty, r.runTimeToEmpty);
  EXPECT_EQ(info.chargingCurrent, r.chargingCurrent);
  EXPECT_EQ(info.chargingVoltage, r.chargingVoltage);
  EXPECT_EQ(info.batteryStatus, r.status);
  EXPECT_EQ(info.cycleCount, r.cycleCount);
  EXPECT_EQ(info.designCapacity, id.designCapacity);
  EXPECT_EQ(info.designVoltage, id.designVoltage);
  EXPECT_EQ(info.serialNumber, id.serialNumber);
  EXPECT_EQ(info.manufacturerName, Widen(id.manufacturerName));
  EXPECT_EQ(info.deviceName, Widen(id.deviceName));
  EXPECT_EQ(info.deviceChemistry, Widen(id.chemistry));
  wchar_t pack[16];
  // Cell counts are printed in hex, so 4 series and 2 parallel gives "4S2P", and 10 series gives
  // "AS2P".
  std::swprintf(pack, 16, L"%XS%XP", unsigned{id.seriesCells}, unsigned{id.parallelCells});
  EXPECT_EQ(info.packConfigText, pack);
  // Full charge over design capacity in percent, truncated toward zero: 4300 over 5000 gives 86.
  EXPECT_EQ(info.lifeCapacity,
            static_cast<std::uint8_t>(static_cast<float>(r.fullCharge) /
                                      static_cast<float>(id.designCapacity) * 100.0f));
  // Bounded by both the pack's series count and the array size, so a pack claiming more cells than
  // kCells is only checked up to kCells.
  for (std::size_t cell = 0; cell < id.seriesCells && cell < vnb::kCells; ++cell) {
    EXPECT_EQ(info.cellVoltage[cell], r.cellVoltage[cell]) << "cell " << cell;
  }
  // The throttle limits and the very-low voltage come from characters 6, 7 and 8 of the
  // manufacturer name; the voltage is in hundredths.
  EXPECT_EQ(info.throttleCurrentLimit, vnb::ThrottleCurrentFromChar(id.manufacturerName[6]));
  EXPECT_EQ(info.throttleTemperature, vnb::ThrottleTemperatureFromChar(id.manufacturerName[7]));
  EXPECT_NEAR(info.veryLowVoltage, vnb::VeryLowVoltageFromChar(id.manufacturerName[8]) / 100.0,
              1e-4);
}

class RecordsFollow : public SessionTest, public ::testing::WithParamInterface<const char*> {};

// After one full refresh, both records must match the machine slot for slot.
TEST_P(RecordsFollow, BothRecordsEqualTheMachineAfterARefresh) {
  StartFully(GetParam());
  RefreshOnce();
  const Observed state = Observe();
  for (int index = 0; index < 2; ++index) {
    SCOPED_TRACE("battery " + std::to_string(index + 1));
    const interp::BatteryInfo info = Record(index);
    // Record indexes are 1-based, while the snapshot index is 0-based.
    EXPECT_EQ(info.index, index + 1);
    EXPECT_EQ(info.acPresent, state.acPlugged);
    ExpectRecordMatchesPack(info, state.slots[index]);
  }
  // Each battery was reported refreshed exactly once, by the single refresh requested.
  EXPECT_EQ(host_.Refreshed(0), 1);
  EXPECT_EQ(host_.Refreshed(1), 1);
}

INSTANTIATE_TEST_SUITE_P(Profiles, RecordsFollow,
                         ::testing::Values("window-wmi", "mailbox", "alt-kl"), ByProfile());

// Over I2C only the first battery is read, and its identity is not available.
TEST_F(SessionTest, OverI2cTheFirstRecordFollowsTheBlockAndTheSecondStaysReset) {
  StartFully("i2c");
  RefreshOnce();
  const Observed state = Observe();
  const interp::BatteryInfo first = Record(0);
  const vnb::PackReadings& r = state.slots[0].readings;
  ASSERT_TRUE(first.present);
  // The names are unavailable, so placeholders stand in, but the design capacity still follows the
  // pack.
  EXPECT_TRUE(first.identityUnavailable);
  EXPECT_EQ(first.voltage, r.voltage);
  EXPECT_EQ(first.current, r.current);
  EXPECT_EQ(first.remainingCapacity, r.remaining);
  EXPECT_EQ(first.fullChargeCapacity, r.fullCharge);
  EXPECT_EQ(first.cycleCount, r.cycleCount);
  EXPECT_EQ(first.designCapacity, state.slots[0].identity.designCapacity);
  EXPECT_EQ(first.manufacturerName, L"XXXX");
  EXPECT_EQ(first.packConfigText, L"0S0P");

  // The machine has a second pack, but over I2C there is one battery.
  ASSERT_TRUE(state.slots[1].present);
  const interp::BatteryInfo second = Record(1);
  EXPECT_FALSE(second.present);
  EXPECT_EQ(second.manufacturerName, L"NA");
  EXPECT_EQ(second.deviceName, L"NA");
  EXPECT_EQ(second.packConfigText, L"0S0P");
  EXPECT_EQ(second.voltage, 0);
  EXPECT_EQ(second.cycleCount, 0);
  // The second battery's flag for reading static information stays set, as it does for a reset
  // record.
  EXPECT_TRUE(session_->readStaticInfo(1));
}

// Battery 2 is unplugged and then plugged back in; after re-insertion the whole record, names
// included, must match the pack again.
TEST_F(SessionTest, RemovedBatteryIsResetAndReinsertedOneHasItsNamesReadAgain) {
  StartFully("window-wmi");
  RefreshOnce();
  std::string error;
  ASSERT_TRUE(machine().SetBattery(1, false, &error)) << error;
  RefreshOnce();
  interp::BatteryInfo gone = Record(1);
  EXPECT_FALSE(gone.present);
  EXPECT_EQ(gone.manufacturerName, L"NA");
  EXPECT_EQ(gone.voltage, 0);
  EXPECT_TRUE(Record(0).present);

  ASSERT_TRUE(machine().SetBattery(1, true, &error)) << error;
  RefreshOnce();
  const Observed state = Observe();
  ExpectRecordMatchesPack(Record(1), state.slots[1]);
}

TEST_F(SessionTest, HungSmbusControllerCostsOneBoundedWaitPerRefresh) {
  // The second layout with its busy byte; the pauses go to a clock that only adds them up.
  fake::FakeSmbusClock clock;
  // FakeSmbusClock only records the pauses it is asked for. The refreshes therefore run without
  // waiting, and the total can be checked afterwards.
  StartFully("alt-kl", session::SmbusClockOptions(&clock));
  RefreshOnce();
  auto slept = [&] {
    std::chrono::microseconds total{};
    for (auto s : clock.sleeps) total += s;
    clock.sleeps.clear();
    return total;
  };
  // Throws away the pauses of start-up and the first refresh, so each loop pass measures only its
  // own refresh.
  slept();
  std::string error;
  ASSERT_TRUE(machine().SetFault("smbus-stuck", true, &error)) << error;
  for (int refresh = 0; refresh < 2; ++refresh) {
    RefreshOnce();
    const auto waited = slept();
    // One run-out wait, then only the transaction pauses: well within one 500 ms tick.
    EXPECT_GE(waited, battery::kSmbusBusyLimit) << "refresh " << refresh;
    EXPECT_LT(waited, battery::kSmbusBusyLimit + std::chrono::milliseconds(100))
        << "refresh " << refresh;
  }
  // The controller recovers and the values are read again. (With the machine's clock stopped
  // the bus only moves on host requests, so how long this refresh polled says nothing here.)
  ASSERT_TRUE(machine().SetFault("smbus-stuck", false, &error)) << error;
  RefreshOnce();
  const Observed state = Observe();
  ExpectRecordMatchesPack(Record(0), state.slots[0]);
}

// The set-point word holds 0xFFFF minus the current, so a request of 3000 is stored as 62535.
TEST_F(SessionTest, RequestedSetPointIsWrittenToTheEcOnce) {
  StartFully("window-wmi");
  const Observed before = Observe();
  // The panel's start: both words read from the EC, nothing to write.
  const interp::BatteryInfo initial = Record(0);
  // Before any request, the value recorded as written equals the one read back, so the first
  // refresh writes nothing.
  EXPECT_EQ(initial.throttleOnCurrent, 0xFFFF - before.setPointWord[0][0]);
  EXPECT_EQ(initial.throttleOnWritten, initial.throttleOnCurrent);
  RefreshOnce();
  EXPECT_EQ(Observe().setPointWord[0][0], before.setPointWord[0][0]);

  // Only battery 0's on-word may change; its off-word and battery 1's words stay as they were.
  ASSERT_TRUE(session_->record(0).RequestThrottleOn(3000));
  RefreshOnce();
  EXPECT_EQ(Observe().setPointWord[0][0], 65535 - 3000);
  EXPECT_EQ(Observe().setPointWord[0][1], before.setPointWord[0][1]);
  EXPECT_EQ(Observe().setPointWord[1][0], before.setPointWord[1][0]);

  // Not again while the request stays the same: a word changed behind our back stays.
  {
    // The store happens in its own scope, so this machine session has ended before the next
    // refresh.
    vnb::Session change(machine());
    vnb::StoreSetPointWord(change.state(), 0, true, 0x1234);
  }
  RefreshOnce();
  EXPECT_EQ(Observe().setPointWord[0][0], 0x1234);
}

// One box for a run of failing refreshes; a successful refresh ends the run, and the next failure
// raises a second box.
TEST_F(SessionTest, I2cFailureBoxIsShownOncePerStreakAndResetsTheFirstRecord) {
  StartFully("i2c");
  RefreshOnce();
  ASSERT_TRUE(Record(0).present);
  ASSERT_TRUE(machine().SetFault(vnb::Fault::kI2cFail, true));
  RefreshOnce();
  RefreshOnce();
  RefreshOnce();
  std::vector<RecordingHost::Message> messages = host_.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, L"Get BatInfo From I2C Fail!");
  EXPECT_EQ(messages[0].caption, L"Packwatch");
  EXPECT_TRUE(messages[0].owned);
  EXPECT_FALSE(Record(0).present);
  EXPECT_EQ(Record(0).manufacturerName, L"NA");
  // After a failure the flag for reading static information is set, so the next good read fetches
  // the names again.
  EXPECT_TRUE(session_->readStaticInfo(0));

  ASSERT_TRUE(machine().SetFault(vnb::Fault::kI2cFail, false));
  RefreshOnce();
  EXPECT_TRUE(Record(0).present);
  EXPECT_EQ(Record(0).manufacturerName, L"XXXX");
  ASSERT_TRUE(machine().SetFault(vnb::Fault::kI2cFail, true));
  RefreshOnce();
  RefreshOnce();
  EXPECT_EQ(host_.Messages().size(), 2u);
}

// Each value is written as a little-endian pair: 0x38 at the address and 0xFF at address + 1,
// giving the word 0xFF38.
TEST_F(SessionTest, PowerWizReadingsTakeVoltagesUnsignedAndCurrentsSigned) {
  StartFully("window-wmi");
  RefreshOnce();
  // S3 voltage, S3 current, D3 voltage, D3 current: 0xFF38 each.
  for (std::uint16_t address = vnb::ec::kS3Voltage; address < vnb::ec::kS3Voltage + 8;
       address += 2) {
    session_->WriteEcByte(address, 0x38);
    session_->WriteEcByte(static_cast<std::uint16_t>(address + 1), 0xFF);
  }
  // Reading a byte straight back checks the main thread's write path before the worker is
  // involved.
  EXPECT_EQ(session_->ReadEcByte(vnb::ec::kS3Voltage), 0x38);
  // The worker reads them with its refresh; the tick copies what it published.
  RefreshOnce();
  session_->ReadPowerWizData();
  const formats::PowerWizData& data = session_->powerWizData();
  // 0xFF38 read unsigned is 65336, and read as a signed 16-bit value it is 65336 - 65536 = -200.
  EXPECT_EQ(data.s3Voltage, 0xFF38);
  EXPECT_EQ(data.s3Current, -200);
  EXPECT_EQ(data.d3Voltage, 0xFF38);
  EXPECT_EQ(data.d3Current, -200);
  // The remaining capacity in this data equals the first record's, and it must be nonzero so that
  // the equality shows something.
  EXPECT_EQ(data.remainingCapacity, Record(0).remainingCapacity);
  EXPECT_GT(data.remainingCapacity, 0);
}

// Another process holding the EC lock past its bound makes the EC busy: the refresh is skipped
// and counted, the records keep what they had, and no box says that I2C failed.
class BusyEc : public SessionTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(BusyEc, ARefreshThatMeetsAHeldLockIsSkippedNotReportedAsAFailure) {
  session::SessionOptions options;
  // A 50 ms bound makes each refresh that meets the held lock give up quickly instead of stalling
  // RefreshOnce.
  options.ecLockWait = std::chrono::milliseconds(50);
  StartFully(GetParam(), options);
  RefreshOnce();
  const interp::BatteryInfo before = Record(0);
  ASSERT_TRUE(before.present);
  ASSERT_EQ(session_->BusyRefreshes(), 0);
  {
    // The lock is held only inside this block; the two refreshes made in it are the ones counted
    // as busy.
    os::NamedMutex held(session::VirtualEcLockName());
    ASSERT_TRUE(held.TryLock());
    RefreshOnce();
    RefreshOnce();
    EXPECT_EQ(session_->BusyRefreshes(), 2);
    const interp::BatteryInfo during = Record(0);
    EXPECT_TRUE(during.present);
    // A skipped refresh leaves the pack reading state at kOk and keeps the earlier values; it does
    // not reset the record.
    EXPECT_EQ(during.states.pack, interp::ReadingState::kOk);
    EXPECT_EQ(during.manufacturerName, before.manufacturerName);
    EXPECT_EQ(during.voltage, before.voltage);
  }
  RefreshOnce();
  // A refresh made after the block is not counted busy, and no failure box was raised at any
  // point.
  EXPECT_EQ(session_->BusyRefreshes(), 2);
  EXPECT_TRUE(Record(0).present);
  EXPECT_TRUE(host_.Messages().empty());
}

INSTANTIATE_TEST_SUITE_P(Profiles, BusyEc, ::testing::Values("i2c", "mailbox", "window-wmi"),
                         ByProfile());

// A shutdown while the worker waits for a held EC lock does not wait out the lock's bound.
TEST_F(SessionTest, StopWorkerEndsAWaitForAHeldEcLock) {
  session::SessionOptions options;
  // An hour-long bound means that if StopWorker returns within 30 s, the stop must have cut the
  // wait short.
  options.ecLockWait = std::chrono::hours(1);
  StartFully("window-wmi", options);
  os::NamedMutex held(session::VirtualEcLockName());
  ASSERT_TRUE(held.TryLock());
  session_->RequestRefresh();
  // Give the worker time to reach the lock; stopping before it does ends the wait all the same.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  auto stopped = std::async(std::launch::async, [this] { session_->StopWorker(); });
  EXPECT_EQ(stopped.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  // Released only after the stop has been checked, so the worker could not have got the lock in
  // the meantime.
  held.Unlock();
}

// Main-thread readers while the worker refreshes: every call into the backend is serialised
// (ThreadSanitizer watches this test), and a record is only ever seen whole.
class ConcurrentUse : public SessionTest, public ::testing::WithParamInterface<const char*> {};

// The first battery's name is "XXXX" over I2C and the pack's own name otherwise. Any record seen
// must show that name when present, or "NA" when absent.
TEST_P(ConcurrentUse, MainThreadReadsDuringRefreshesSeeWholeRecords) {
  StartFully(GetParam());
  const Observed state = Observe();
  const std::wstring firstName =
      GetParam() == std::string("i2c") ? L"XXXX" : Widen(state.slots[0].identity.manufacturerName);
  // The clock stands still: the S3/D3 readings stay what the first refresh read, unless a
  // reading of ours got mixed up with one of the worker's.
  RefreshOnce();
  session_->ReadPowerWizData();
  const formats::PowerWizData still = session_->powerWizData();
  constexpr int kRefreshes = 20;
  int mixedReadings = 0;
  int halfRecords = 0;
  int sawPresent = 0;
  // Each pass asks for another refresh while reading, so requests can pile up and the number of
  // passes varies. The loop ends after 20 refreshes of the second battery.
  while (host_.Refreshed(1) < kRefreshes) {
    session_->RequestRefresh();
    session_->ReadPowerWizData();
    const formats::PowerWizData& now = session_->powerWizData();
    if (now.s3Voltage != still.s3Voltage || now.s3Current != still.s3Current ||
        now.d3Voltage != still.d3Voltage || now.d3Current != still.d3Current) {
      ++mixedReadings;
    }
    // This EC read from the main thread adds one more caller competing for the backend.
    session_->ReadEcByte(vnb::ec::kPowerState);
    const interp::BatteryInfo info = Record(0);
    if (info.present) ++sawPresent;
    if (info.manufacturerName != (info.present ? firstName : L"NA")) ++halfRecords;
  }
  EXPECT_EQ(mixedReadings, 0);
  EXPECT_EQ(halfRecords, 0);
  // At least one present record must have been seen, so the name check was not only ever made
  // against "NA".
  EXPECT_GT(sawPresent, 0);
}

INSTANTIATE_TEST_SUITE_P(Profiles, ConcurrentUse, ::testing::Values("i2c", "mailbox", "window-wmi"),
                         ByProfile());

// --- Shutdown ---------------------------------------------------------------------------------

TEST_F(SessionTest, StopWorkerDuringARefreshWaitsForItToEnd) {
  // The gate stops the worker at its first SMBus pause after Arm, which is inside a refresh.
  GateClock gate;
  StartFully("window-wmi", session::SmbusClockOptions(&gate));
  gate.Arm();
  session_->RequestRefresh();
  ASSERT_TRUE(gate.WaitEntered());  // the worker is inside an EC SMBus transaction
  std::future<void> stopping = std::async(std::launch::async, [&] { session_->StopWorker(); });
  // The 100 ms timeout shows StopWorker is still blocked, and no refresh has completed yet.
  EXPECT_EQ(stopping.wait_for(100ms), std::future_status::timeout);
  EXPECT_EQ(host_.Refreshed(1), 0);
  gate.Open();
  ASSERT_EQ(stopping.wait_for(kPatience), std::future_status::ready);
  // StopWorker returned only after the refresh of both batteries had ended.
  EXPECT_EQ(host_.Refreshed(0), 1);
  EXPECT_EQ(host_.Refreshed(1), 1);
  EXPECT_TRUE(Record(0).present);
}

TEST_F(SessionTest, FullShutdownLeavesNoWrittenCopyAndNoPrivateDirectory) {
  StartFully("window-wmi");
  RefreshOnce();
  // All three copies must lie in the private run directory, so removing that directory covers them
  // all.
  const std::vector<std::filesystem::path> copies = {session_->bridgeBinding().path,
                                                     session_->ecLibraryBinding().path,
                                                     session_->acpiLibraryBinding().library.path};
  const std::filesystem::path privateDir = os::PrivateRunDirectory();
  for (const auto& copy : copies) {
    ASSERT_TRUE(std::filesystem::exists(copy)) << copy;
    EXPECT_EQ(copy.parent_path(), privateDir);
  }
  // The window's order, its own steps left out.
  session_->StopWorker();
  session_->UnloadEcDriver();
  session_->ReleaseAcpiLibrary();
  session_->FreeBackend();
  EXPECT_FALSE(session_->ecAccessorMade());
  EXPECT_FALSE(session_->batteryObjectMade());
  session_->ReleaseLibraries();
  // Every copy and the directory itself are gone after ReleaseLibraries, before the session is
  // destroyed.
  for (const auto& copy : copies) EXPECT_FALSE(std::filesystem::exists(copy)) << copy;
  EXPECT_FALSE(std::filesystem::exists(privateDir));
  EXPECT_EQ(session_->bridgeBinding().module, nullptr);
  session_.reset();
}

TEST_F(SessionTest, StopWorkerReleasesAWorkerWaitingOnTheI2cBox) {
  // Set before the start-up, so the worker's first I2C box blocks instead of returning at once.
  host_.HoldWorkerBoxes();
  StartFully("i2c");
  ASSERT_TRUE(machine().SetFault(vnb::Fault::kI2cFail, true));
  session_->RequestRefresh();
  // Waits until the worker is inside the held box, so StopWorker is called while that box is still
  // open.
  ASSERT_TRUE(host_.WaitUntil([&] { return host_.MessageCountLocked() == 1; }));
  std::future<void> stopping = std::async(std::launch::async, [&] { session_->StopWorker(); });
  ASSERT_EQ(stopping.wait_for(kPatience), std::future_status::ready);
  // The refresh that raised the box finished, and no further box appeared.
  EXPECT_EQ(host_.Refreshed(1), 1);
  EXPECT_EQ(host_.Messages().size(), 1u);
}

}  // namespace
