// ProgramSession: the hardware side of the main window. It probes the ways to the EC, runs the
// refresh worker that fills the two battery records, reads the Power Wiz figures and EC RAM
// bytes for the window, and shuts everything down in order. The window calls its operations
// in the order of its own initialisation and destruction; a command-line front end can do the
// same. One session per process: the library tables it fills are the process's.
//
// Start-up (user-interface thread):
//   AcquireSingleInstance() -> ProbeBackends() -> StartWorker() -> CheckEcIdentity()
//   -> InitThrottleSetPoints(0), InitThrottleSetPoints(1) while creating the panels.
// Each tick: RequestRefresh(), ReadPowerWizData(), ThrottleStatus(). The worker reads the EC;
// the tick only copies what the worker published, so the window never waits for the EC.
// Shutdown: StopWorker(), UnloadEcDriver(), ReleaseAcpiLibrary(), FreeBackend(),
//   ReleaseLibraries(), with the window's own steps in between. The destructor runs whatever
//   was not run, in that order, so a failed start-up shuts down the same way.
#pragma once

#include "battery/smbus_clock.h"
#include "formats/power_wiz_figures.h"
#include "hw/acpi_library.h"
#include "hw/library_binding.h"
#include "hw/zyl_wrapper.h"
#include "interp/battery_record.h"
#include "os/auto_reset_event.h"
#include "os/named_object.h"
#include "os/random.h"
#include "session/locked_backend.h"
#include "session/machine.h"
#include "session/session_host.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>

namespace battery {
class BatteryFunc3th;
}  // namespace battery
namespace hw {
class SmiMailbox;
}  // namespace hw
namespace host {
class HostEc;
class PowerSupplies;
}  // namespace host

namespace session {

inline constexpr std::string_view kSingleInstanceName = "InitRegStatusInstance";
inline constexpr std::wstring_view kProgramCaption = L"Packwatch";
inline constexpr std::wstring_view kSmbusErrorCaption = L"SMBus error";
inline constexpr std::wstring_view kI2cFailText = L"Get BatInfo From I2C Fail!";

// backendKind values, in the order SelectBackend tries them.
inline constexpr std::int32_t kBackendI2cFirst = 0;
inline constexpr std::int32_t kBackendI2cSecond = 1;
inline constexpr std::int32_t kBackendMailbox = 2;
inline constexpr std::int32_t kBackendThirdWindow = 3;
inline constexpr std::int32_t kBackendHost = 4;

// What CheckEcIdentity found; the window shows the texts and the box.
struct EcIdentity {
  bool valid = false;
  std::wstring versionText;  // the EC revision label
  std::wstring chipLabel;    // "%04X" of the chip id, "NA" for 0xFFFF; empty when invalid
  std::wstring
      failureText;  // "This is not Norvane OEM model.\nError code = [...]"; empty when valid
};

struct SessionOptions {
  // Seeds the names of the written library copies.
  os::SecondsClock seconds = os::SystemSeconds;
  // The pauses of EC SMBus transactions (third-window backend); null: the real clock.
  battery::SmbusClock* smbusClock = nullptr;
  // The machine to read; the programs choose it with ChooseMachine().
  Machine machine;
  // How long a call waits for another process's call on the same EC before the EC counts as
  // busy.
  std::chrono::milliseconds ecLockWait = kSystemEcLockWait;
};

// The default options with `clock` for the pauses of EC SMBus transactions.
inline SessionOptions SmbusClockOptions(battery::SmbusClock* clock) {
  SessionOptions options;
  options.smbusClock = clock;
  return options;
}

// One EC RAM access of the window's box or a command line, with the reason when it failed.
struct EcAccess {
  bool ok = false;
  std::uint8_t value = 0;
  std::string error;  // one line
};

class ProgramSession {
 public:
  // One way to the hardware. SelectBackend tries the rows of the session's machine in table
  // order and makes the first whose probe answers.
  struct Backend {
    std::string_view name;   // stable: i2c, i2c-pci, mailbox, window, host
    std::string_view needs;  // what must be there, for people
    MachineKind machine;
    std::int32_t kind;  // backendKind once chosen
    bool (ProgramSession::*probe)(const Backend&);
    void (ProgramSession::*make)(const Backend&);
  };
  static std::span<const Backend> Backends();

  // `host` must outlive the session.
  explicit ProgramSession(ISessionHost& host, SessionOptions options = {});
  ~ProgramSession();
  ProgramSession(const ProgramSession&) = delete;
  ProgramSession& operator=(const ProgramSession&) = delete;

  // --- Start-up, user-interface thread -------------------------------------------------------

  // Takes the system-wide name "InitRegStatusInstance" and keeps it until the session is
  // destroyed (the kernel drops it if the process dies). False when another instance holds it.
  bool AcquireSingleInstance();

  // Loads the bridge and asks it whether the EC answers on one of the two I2C connections;
  // when none does, loads the EC library, starts its driver (ecDriverMode()) and loads the
  // ACPI library (cycleCountReadable()). False when the start-up cannot go on.
  bool ProbeBackends();

  // Starts the worker, which runs SelectBackend, and waits until it has chosen (or ended).
  // Shows a wrapper error raised there in an "SMBus error" box with no owner. False when the
  // worker could not start or no backend could be made.
  bool StartWorker();

  // Reads the layout flag, the version text and the chip id, and picks the address table. On the
  // host: the EC revision from DMI and no chip id, always valid (the maker's check does not
  // apply to other makers' ECs).
  EcIdentity CheckEcIdentity();
  // Length 6 or at least 8, every character printable ASCII.
  static bool IsValidEcVersion(std::wstring_view text);

  // Creating the panel of battery `index` (0 or 1): the set-points read from the battery become
  // the requested and the written words of its record.
  void InitThrottleSetPoints(int index);

  // --- Run loop --------------------------------------------------------------------------------

  // Each timer tick: asks the worker for one refresh of both batteries and returns at once.
  void RequestRefresh();
  // User-interface thread: the S3/D3 readings of the worker's last refresh and battery 1's
  // remaining capacity, into powerWizData(). Never waits for the EC.
  void ReadPowerWizData();
  // The EC's CPU throttle status byte as the worker's last refresh read it.
  std::uint8_t ThrottleStatus() const;
  // Refreshes skipped because another process kept the EC past the lock's bound.
  long BusyRefreshes() const { return busyRefreshes_.load(); }
  // The window's EC RAM box.
  std::uint8_t ReadEcByte(std::uint16_t address);
  void WriteEcByte(std::uint16_t address, std::uint8_t value);
  // The same with the reason of a failure: the host's EC file can be missing, closed to us, or
  // read-only, and holds addresses 0x00 to 0xFF only. The maker's paths never fail here.
  EcAccess ReadEc(std::uint32_t address);
  EcAccess WriteEc(std::uint32_t address, std::uint8_t value);

  // The machine read, its product filled in on the host once the backend is made.
  const Machine& machine() const { return machine_; }
  bool IsHost() const { return machine_.kind == MachineKind::kHost; }
  // The chosen row of Backends(); null until the worker chose.
  const Backend* backend() const { return backend_; }
  // AC as the last refresh saw it (the maker's paths ask the battery object).
  bool AcPresent();
  std::uint8_t AcSourceFlag();

  // Worker: fills the record of battery `index` (0 or 1) and writes changed set-points back.
  // Public for benchmarks and front ends that drive refreshes themselves without a worker.
  void RefreshBattery(int index);

  // --- Shutdown, user-interface thread, in this order ------------------------------------------

  // Stops the worker: sets the stop event, releases a worker waiting on a box, waits until it has
  // finished (a running refresh completes first) and joins it.
  void StopWorker();
  void UnloadEcDriver();
  void ReleaseAcpiLibrary();
  // Frees the accessor, then the battery object.
  void FreeBackend();
  // Releases the EC library, then the bridge, deleting the copies this run wrote.
  void ReleaseLibraries();

  // --- Readings, any thread ---------------------------------------------------------------------

  // A consistent copy of the record of battery `index` (0 or 1) as the worker last published it,
  // its readings' states included.
  interp::BatteryInfo Snapshot(int index) const { return records_.at(Slot(index)).Snapshot(); }
  // The record itself, for the panel's writes (set-point requests, the health table and check)
  // and the readers that keep a pointer to it. Every operation of a record takes its own lock.
  interp::BatteryRecord& record(int index) { return records_.at(Slot(index)); }
  const interp::BatteryRecord& record(int index) const { return records_.at(Slot(index)); }
  // The figures ReadPowerWizData last copied; user-interface thread. The reference stays valid
  // for the session's life, so the Power Wiz window can keep it.
  const formats::PowerWizData& powerWizData() const { return powerWizData_; }

  // --- What the start-up chose -------------------------------------------------------------------

  // LoadECDriver's result: 1 for I/O ports, otherwise the WMI buffer's address; 0 until called.
  std::uint32_t ecDriverMode() const { return ecDriverMode_; }
  // The kind of the chosen row of Backends() (kBackendI2cFirst ...); 0 until the worker chose.
  std::int32_t backendKind() const { return backendKind_; }
  // The batteries' cycle counts can be read: the I2C block, the mailbox, the host, or an ACPI
  // device the ACPI library found for the third window.
  bool cycleCountReadable() const { return cycleCountReadable_; }
  // The backend is I2C: one battery, read as one block.
  bool i2cMode() const { return i2cMode_; }
  // The EC uses its second address layout (found by CheckEcIdentity).
  bool alternateMap() const { return alternateMap_; }
  // StartWorker started the worker (whether or not it could choose a backend).
  bool workerStarted() const { return workerStarted_; }
  // Battery `index`'s names and serial number are read at its next refresh: it is new, absent,
  // or one of them could not be read.
  bool readStaticInfo(int index) const { return readStaticInfo_.at(Slot(index)); }
  // The libraries this session loaded; an empty binding for one it did not load or has released.
  const hw::LibraryBinding& bridgeBinding() const { return bridgeBinding_; }
  const hw::LibraryBinding& ecLibraryBinding() const { return ecLibraryBinding_; }
  const hw::AcpiLibraryBinding& acpiLibraryBinding() const { return acpiLibraryBinding_; }
  // The ACPI method library: ProbeBackends tried to load it / it loaded.
  bool acpiLibraryTried() const { return acpiLibraryTried_; }
  bool acpiLibraryLoaded() const { return acpiLibraryLoaded_; }
  // SelectBackend made an ACPI method wrapper for the third window.
  bool acpiWrapperMade() const { return acpiWrapperMade_; }
  // The accessor and the battery object of the chosen backend exist: from the choice until
  // FreeBackend.
  bool ecAccessorMade() const { return ec_ != nullptr; }
  bool batteryObjectMade() const { return battery_ != nullptr; }
  // The addressing CheckEcIdentity handed down: the accessor's layout flag (0 without one) and
  // the battery object's address table (null without one).
  std::uint8_t accessorAlternateMap() const { return ec_ != nullptr ? ec_->alternateMap : 0; }
  const battery::BatteryAddressRecord* batteryAddressTable() const {
    return battery_ != nullptr ? battery_->addressTable : nullptr;
  }

 private:
  static std::size_t Slot(int index) { return static_cast<std::size_t>(index); }
  void WorkerMain();
  // Worker, after the batteries: the S3/D3 readings and the throttle status byte, published for
  // the tick.
  void ReadMachineReadings();
  bool EcBusy() const;
  bool SelectBackend();
  bool ProbeI2cCandidate(const char* path, std::uint32_t address);
  // The rows of Backends().
  bool ProbeI2c(const Backend& row);
  void MakeI2c(const Backend& row);
  bool ProbeMailbox(const Backend& row);
  void MakeMailbox(const Backend& row);
  bool ProbeWindow(const Backend& row);
  void MakeWindow(const Backend& row);
  bool ProbeHost(const Backend& row);
  void MakeHost(const Backend& row);
  void RefreshHostBattery(int index);
  void EndWorker();
  // Waits for `event`, or until the worker thread has ended; true when the event was set.
  bool WaitForWorker(os::AutoResetEvent& event);

  ISessionHost& host_;
  SessionOptions options_;
  // Written on the user-interface thread, or on the worker before backendReadyEvent_, unless
  // noted.
  std::uint32_t ecDriverMode_ = 0;
  os::AutoResetEvent refreshEvent_;
  os::AutoResetEvent stopEvent_;
  os::AutoResetEvent workerDoneEvent_;
  os::AutoResetEvent backendReadyEvent_;
  // Records of battery 1 and 2, written by the worker, read by everyone (see BatteryRecord).
  std::array<interp::BatteryRecord, 2> records_ = {interp::BatteryRecord(1),
                                                   interp::BatteryRecord(2)};
  std::array<bool, 2> readStaticInfo_ = {true, true};  // worker only, after start-up
  hw::LibraryBinding bridgeBinding_;
  hw::LibraryBinding ecLibraryBinding_;
  hw::AcpiLibraryBinding acpiLibraryBinding_;
  formats::PowerWizData powerWizData_;  // user-interface thread
  bool cycleCountReadable_ = false;
  bool workerStarted_ = false;
  bool i2cMode_ = false;
  bool alternateMap_ = false;
  std::int32_t backendKind_ = 0;
  // Every call holds the EC lock for its own duration; null until the worker chose.
  std::unique_ptr<LockedBattery> battery_;
  std::unique_ptr<LockedEcBasic> ec_;
  bool acpiLibraryTried_ = false;
  bool acpiLibraryLoaded_ = false;
  bool acpiWrapperMade_ = false;
  std::wstring acpiWrapperError_;  // raised on the worker, shown by StartWorker
  Machine machine_;
  const Backend* backend_ = nullptr;                    // worker, before backendReadyEvent_
  hw::SmiMailbox* mailbox_ = nullptr;                   // found by the mailbox row's probe
  std::unique_ptr<host::PowerSupplies> hostBatteries_;  // worker only, host machine
  std::unique_ptr<host::HostEc> hostEc_;                // host machine
  std::atomic<bool> hostAcPresent_{false};
  std::atomic<bool> hostAcUsb_{false};
  FifoMutex ecLock_;
  std::unique_ptr<os::NamedMutex> instance_;
  std::thread worker_;
  // Set by the worker as it ends (with workerEndedEvent_), so no wait outlives it.
  std::atomic<bool> workerEnded_{false};
  os::AutoResetEvent workerEndedEvent_;
  bool backendSelected_ = false;  // worker, before backendReadyEvent_
  // Worker only: made and destroyed there (the object service was initialised on it).
  std::unique_ptr<hw::IZylWrapper> acpiWrapper_;
  battery::BatteryFunc3th* thirdWindowBattery_ = nullptr;  // inside `battery`, third window only
  bool i2cFailureShown_ = false;  // worker only: the box of the current failing streak
  // Set when the shutdown begins: a wait for the EC lock ends at once.
  std::atomic<bool> stopping_{false};
  std::atomic<long> busyRefreshes_{0};
  // What the worker read for the tick besides the batteries.
  struct MachineReadings {
    std::uint16_t s3Voltage = 0;
    std::uint16_t s3Current = 0;
    std::uint16_t d3Voltage = 0;
    std::uint16_t d3Current = 0;
    std::uint8_t throttleStatus = 0;
  };
  mutable std::mutex readingsMutex_;
  MachineReadings readings_;

  bool workerStopped_ = false;
  bool driverUnloaded_ = false;
  bool acpiReleased_ = false;
  bool backendFreed_ = false;
  bool librariesReleased_ = false;
};

}  // namespace session
