#include "session/program_session.h"

#include "battery/battery_address_table.h"
#include "battery/battery_func_3th.h"
#include "battery/battery_gene_func.h"
#include "battery/battery_i2c_func.h"
#include "host/host_ec.h"
#include "host/kernel_files.h"
#include "host/power_supply.h"
#include "hw/acpi_library.h"
#include "hw/bridge_library.h"
#include "hw/bridge_loader.h"
#include "hw/ec_basic_3th.h"
#include "hw/ec_basic_generic.h"
#include "hw/ec_basic_i2c.h"
#include "hw/ec_library.h"
#include "hw/smi_mailbox.h"
#include "hw/zyl_wrapper_factory.h"
#include "interp/file_text.h"
#include "os/folders.h"

#include <chrono>
#include <cmath>
#include <cwchar>
#include <system_error>

namespace session {
namespace {

constexpr auto kForever = std::chrono::milliseconds::max();
constexpr std::uint16_t kLayoutProbeAddress = 0x2000;
constexpr std::uint8_t kIdentifyFrame = 0xEC;
constexpr std::uint32_t kIdentifyReplyLength = 8;
// The EC's CPU throttle status byte, in both layouts.
constexpr std::uint16_t kThrottleStatusAddress = 0x0672;
constexpr std::uint16_t kThrottleStatusAddressAlternate = 0xFA72;

// The ACPI loader's box goes to the window like every other box of the start-up.
class HostMessageSink final : public hw::IMessageSink {
 public:
  explicit HostMessageSink(ISessionHost& host) : host_(host) {}
  void ShowMessage(std::string_view text, std::string_view caption) override {
    host_.ShowMessage(interp::WidenLatin1(text), interp::WidenLatin1(caption), true);
  }

 private:
  ISessionHost& host_;
};

// A value in mA from the battery object, truncated toward zero and kept to its low 16 bits;
// anything the conversion cannot represent counts as 0.
std::uint16_t TruncateToWord(float value) {
  if (!std::isfinite(value) || std::fabs(value) >= 2147483648.0f) return 0;
  return static_cast<std::uint16_t>(static_cast<std::int32_t>(value));
}

// The bridge's GetECRAM: the I2C connections were enumerated.
bool BridgeEnumerated() {
  const auto getEcRam = hw::BridgeLibrary().GetECRAM;
  return getEcRam != nullptr && getEcRam() == 1;
}

std::wstring NameOrEmpty(const wchar_t* name) { return name != nullptr ? std::wstring(name) : L""; }

}  // namespace

ProgramSession::ProgramSession(ISessionHost& host, SessionOptions options)
    : host_(host), options_(options), machine_(options_.machine) {}

std::span<const ProgramSession::Backend> ProgramSession::Backends() {
  // The maker's paths in the order the start-up tries them, then the machine the program runs
  // on. A row's kind is its backendKind().
  static const Backend kTable[] = {
      {.name = "i2c",
       .needs = "the I2C bridge library; the EC answering on the first I2C connection",
       .machine = MachineKind::kVirtual,
       .kind = kBackendI2cFirst,
       .probe = &ProgramSession::ProbeI2c,
       .make = &ProgramSession::MakeI2c},
      {.name = "i2c-pci",
       .needs = "the I2C bridge library; the EC answering on the second I2C connection",
       .machine = MachineKind::kVirtual,
       .kind = kBackendI2cSecond,
       .probe = &ProgramSession::ProbeI2c,
       .make = &ProgramSession::MakeI2c},
      {.name = "mailbox",
       .needs = "the EC library and its driver; the firmware's SMI mailbox",
       .machine = MachineKind::kVirtual,
       .kind = kBackendMailbox,
       .probe = &ProgramSession::ProbeMailbox,
       .make = &ProgramSession::MakeMailbox},
      {.name = "window",
       .needs = "the EC library and its driver (the ACPI method library when there is one)",
       .machine = MachineKind::kVirtual,
       .kind = kBackendThirdWindow,
       .probe = &ProgramSession::ProbeWindow,
       .make = &ProgramSession::MakeWindow},
      {.name = "host",
       .needs = "the kernel's power_supply class; for EC RAM the ec_sys module and root",
       .machine = MachineKind::kHost,
       .kind = kBackendHost,
       .probe = &ProgramSession::ProbeHost,
       .make = &ProgramSession::MakeHost},
  };
  return kTable;
}

ProgramSession::~ProgramSession() {
  StopWorker();
  UnloadEcDriver();
  ReleaseAcpiLibrary();
  FreeBackend();
  ReleaseLibraries();
}

// --- Start-up ------------------------------------------------------------------------------

bool ProgramSession::AcquireSingleInstance() {
  if (instance_ != nullptr && instance_->IsLocked()) return true;
  instance_ = std::make_unique<os::NamedMutex>(kSingleInstanceName);
  return instance_->TryLock();
}

bool ProgramSession::ProbeI2cCandidate(const char* path, std::uint32_t address) {
  const hw::BridgeLibraryTable& bridge = hw::BridgeLibrary();
  if (bridge.SetI2CDevice == nullptr || bridge.ReadECRAM == nullptr) return false;
  bridge.SetI2CDevice(path, address);
  const std::uint8_t frame = kIdentifyFrame;
  std::uint8_t reply[kIdentifyReplyLength] = {};
  return bridge.ReadECRAM(&frame, 1, reply, kIdentifyReplyLength) == 1;
}

bool ProgramSession::ProbeBackends() {
  // The host needs no library: its batteries and EC are the kernel's files.
  if (IsHost()) return true;
  // One name per library, drawn now whether or not the library is then found in place.
  const hw::CarriedCopyNames names = hw::DrawCarriedCopyNames(options_.seconds);
  if (!hw::LoadBridgeLibrary(bridgeBinding_, names.bridge)) return false;

  for (const hw::I2cCandidate& candidate : hw::kI2cCandidates) {
    if (!BridgeEnumerated()) continue;
    if (ProbeI2cCandidate(candidate.path, candidate.address)) return true;
  }

  if (!hw::LoadEcLibrary(ecLibraryBinding_, names.ecLibrary)) return false;
  ecDriverMode_ = hw::EcLibrary().LoadECDriver();
  if (ecDriverMode_ == 0) return false;

  HostMessageSink messages(host_);
  acpiLibraryTried_ = true;
  acpiLibraryLoaded_ = hw::LoadAcpiLibrary(acpiLibraryBinding_, names.acpiLibrary, messages);
  cycleCountReadable_ = hw::InitializeAcpiDevice() != 0;
  return true;
}

bool ProgramSession::StartWorker() {
  if (worker_.joinable()) return false;
  try {
    worker_ = std::thread([this] { WorkerMain(); });
  } catch (const std::system_error&) {
    return false;
  }
  const bool ready = WaitForWorker(backendReadyEvent_);
  workerStarted_ = true;
  // Raised on the worker, shown here once the worker has chosen.
  if (!acpiWrapperError_.empty()) {
    host_.ShowMessage(acpiWrapperError_, std::wstring(kSmbusErrorCaption), false);
  }
  return ready && backendSelected_;
}

bool ProgramSession::SelectBackend() {
  i2cMode_ = false;
  for (const Backend& row : Backends()) {
    if (row.machine != machine_.kind || !(this->*row.probe)(row)) continue;
    (this->*row.make)(row);
    backendKind_ = row.kind;
    backend_ = &row;
    return true;
  }
  return false;
}

bool ProgramSession::ProbeI2c(const Backend& row) {
  const hw::I2cCandidate& candidate = hw::kI2cCandidates[static_cast<std::size_t>(row.kind)];
  return BridgeEnumerated() && ProbeI2cCandidate(candidate.path, candidate.address);
}

void ProgramSession::MakeI2c(const Backend&) {
  ec_ = std::make_unique<LockedEcBasic>(std::make_unique<hw::EcBasicI2c>(), ecLock_,
                                        options_.ecLockWait, &stopping_);
  battery_ = std::make_unique<LockedBattery>(std::make_unique<battery::BatteryI2CFunc>(), ecLock_,
                                             options_.ecLockWait, &stopping_);
  i2cMode_ = true;
  cycleCountReadable_ = true;
}

// When the first probe found I2C, the EC library was never loaded: its table is empty and
// neither the mailbox nor the third window can be reached.
bool ProgramSession::ProbeMailbox(const Backend&) {
  if (ecLibraryBinding_.module == nullptr) return false;
  mailbox_ = hw::LocateSmiMailbox();
  return mailbox_ != nullptr;
}

void ProgramSession::MakeMailbox(const Backend&) {
  ec_ = std::make_unique<LockedEcBasic>(std::make_unique<hw::EcBasicGeneric>(mailbox_), ecLock_,
                                        options_.ecLockWait, &stopping_);
  battery_ = std::make_unique<LockedBattery>(std::make_unique<battery::BatteryGeneFunc>(mailbox_),
                                             ecLock_, options_.ecLockWait, &stopping_);
  cycleCountReadable_ = true;
}

bool ProgramSession::ProbeWindow(const Backend&) { return ecLibraryBinding_.module != nullptr; }

void ProgramSession::MakeWindow(const Backend&) {
  auto thirdWindow = options_.smbusClock != nullptr
                         ? std::make_unique<battery::BatteryFunc3th>(*options_.smbusClock)
                         : std::make_unique<battery::BatteryFunc3th>();
  try {
    // Device type 0 (no ACPI library, or no device) gives no wrapper.
    acpiWrapper_ = hw::CreateZylWrapper(hw::AcpiDeviceType());
  } catch (const hw::ZylWrapperError& error) {
    acpiWrapperError_ = interp::WidenLatin1(error.what());
  }
  acpiWrapperMade_ = acpiWrapper_ != nullptr;
  thirdWindow->acpiWrapper = acpiWrapper_.get();
  thirdWindowBattery_ = thirdWindow.get();
  ec_ = std::make_unique<LockedEcBasic>(std::make_unique<hw::EcBasic3th>(), ecLock_,
                                        options_.ecLockWait, &stopping_);
  battery_ = std::make_unique<LockedBattery>(std::move(thirdWindow), ecLock_, options_.ecLockWait,
                                             &stopping_);
}

// The host is always there; what it does not give shows as not provided.
bool ProgramSession::ProbeHost(const Backend&) { return true; }

void ProgramSession::MakeHost(const Backend&) {
  const std::string root = host::SysfsRoot();
  hostBatteries_ = std::make_unique<host::PowerSupplies>(root);
  hostEc_ = std::make_unique<host::HostEc>(root);
  // The cycle count is an attribute of the kernel's batteries; a battery without it shows "NA".
  cycleCountReadable_ = true;
}

EcIdentity ProgramSession::CheckEcIdentity() {
  EcIdentity identity;
  if (IsHost() && hostEc_ != nullptr) {
    const host::HostIdentity dmi = host::ReadHostIdentity(host::SysfsRoot());
    machine_.name = dmi.product;
    identity.valid = true;
    identity.versionText = dmi.ecRevision.empty() ? L"NA" : interp::WidenLatin1(dmi.ecRevision);
    identity.chipLabel = L"NA";
    return identity;
  }
  if (ec_ == nullptr || battery_ == nullptr) {
    identity.failureText = L"This is not Norvane OEM model.\nError code = []";
    return identity;
  }
  alternateMap_ = ec_->ReadByte(kLayoutProbeAddress) == 0xFF;
  // The accessor and the battery object keep the layout as the byte their tables are keyed by.
  const std::uint8_t layout = alternateMap_ ? 1 : 0;
  ec_->SetAlternateMap(layout);
  battery_->SetAddressing(layout, battery_->addressTable);

  char version[hw::kVersionBufferSize] = {};
  ec_->GetVersionString(version);
  version[hw::kVersionBufferSize - 1] = '\0';
  identity.versionText = interp::WidenLatin1(version);

  if (!IsValidEcVersion(identity.versionText)) {
    identity.failureText = L"This is not Norvane OEM model.\nError code = [";
    identity.failureText += identity.versionText;
    identity.failureText += L"]";
    return identity;
  }
  identity.valid = true;

  const std::uint16_t chipId = ec_->GetChipId();
  if (chipId == 0xFFFF) {
    identity.chipLabel = L"NA";
  } else {
    wchar_t label[8] = {};
    std::swprintf(label, 8, L"%04X", static_cast<unsigned>(chipId));
    identity.chipLabel = label;
  }

  const std::uint32_t projectClass = ec_->GetProjectClass();
  battery_->SetAddressing(layout, battery::SelectAddressTable(layout, projectClass));
  return identity;
}

bool ProgramSession::IsValidEcVersion(std::wstring_view text) {
  if (text.size() < 6 || text.size() == 7) return false;
  for (const wchar_t c : text) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

void ProgramSession::InitThrottleSetPoints(int index) {
  if (battery_ == nullptr || index < 0 || index > 1) return;
  const auto i = static_cast<std::uint8_t>(index);
  const std::uint16_t on = battery_->GetThrottleOnCurrent(i);
  const std::uint16_t off = battery_->GetThrottleOffCurrent(i);
  records_[Slot(index)].InitThrottleSetPoints(on, off);
}

// --- Worker ----------------------------------------------------------------------------------

void ProgramSession::WorkerMain() {
  backendSelected_ = SelectBackend();
  backendReadyEvent_.Set();
  if (backendSelected_) {
    os::AutoResetEvent* const events[] = {&refreshEvent_, &stopEvent_};
    // Ticks that arrive during a refresh merge into one: the event is auto-reset. Anything but
    // a refresh (stop, or a wait that failed) ends the worker.
    while (os::AutoResetEvent::WaitForAny(events, kForever) == 0) {
      // A busy EC is met afresh by every refresh.
      if (ec_ != nullptr) ec_->ClearLockTimeout();
      if (battery_ != nullptr) battery_->ClearLockTimeout();
      RefreshBattery(0);
      host_.BatteryRefreshed(0);
      RefreshBattery(1);
      ReadMachineReadings();
      // Another process kept the EC: what this refresh read is dropped, the next one tries again.
      if (EcBusy()) busyRefreshes_.fetch_add(1);
      host_.BatteryRefreshed(1);
    }
  }
  EndWorker();
}

bool ProgramSession::EcBusy() const {
  return (ec_ != nullptr && ec_->LockTimedOut()) ||
         (battery_ != nullptr && battery_->LockTimedOut());
}

void ProgramSession::ReadMachineReadings() {
  if (battery_ == nullptr || ec_ == nullptr) return;
  MachineReadings read;
  read.s3Voltage = battery_->GetS3Voltage();
  read.s3Current = battery_->GetS3Current();
  read.d3Voltage = battery_->GetD3Voltage();
  read.d3Current = battery_->GetD3Current();
  read.throttleStatus =
      ec_->ReadByte(alternateMap_ ? kThrottleStatusAddressAlternate : kThrottleStatusAddress);
  if (EcBusy()) return;
  std::lock_guard<std::mutex> lock(readingsMutex_);
  readings_ = read;
}

void ProgramSession::EndWorker() {
  // The wrapper goes on the thread that made it, before the driver unloads.
  if (acpiWrapper_ != nullptr) {
    if (battery_ != nullptr && thirdWindowBattery_ != nullptr) {
      battery_->Exclusive(
          [this](battery::IBattery&) { thirdWindowBattery_->acpiWrapper = nullptr; });
    }
    acpiWrapper_.reset();
  }
  workerDoneEvent_.Set();
  workerEnded_.store(true);
  workerEndedEvent_.Set();
}

bool ProgramSession::WaitForWorker(os::AutoResetEvent& event) {
  os::AutoResetEvent* const events[] = {&event, &workerEndedEvent_};
  while (!workerEnded_.load()) {
    if (os::AutoResetEvent::WaitForAny(events, kForever) == 0) return true;
  }
  // The worker may have set the event just before it ended.
  return event.WaitFor(std::chrono::milliseconds(0));
}

void ProgramSession::RefreshHostBattery(int index) {
  // Battery 1 opens a refresh of both: the entries are listed and AC read once.
  if (index == 0) {
    hostBatteries_->BeginRefresh();
    hostAcPresent_.store(hostBatteries_->acPresent());
    hostAcUsb_.store(hostBatteries_->usbOnly());
  }
  interp::BatteryRecord& record = records_[Slot(index)];
  interp::BatteryInfo info = record.Snapshot();
  hostBatteries_->ReadBattery(index, info);
  record.Publish(std::move(info));
}

void ProgramSession::RefreshBattery(int index) {
  if (index < 0 || index > 1) return;
  if (hostBatteries_ != nullptr) {
    RefreshHostBattery(index);
    return;
  }
  if (battery_ == nullptr) return;
  // Battery 1 opens a refresh of both: a hung SMBus controller gets one bounded wait again.
  if (index == 0 && thirdWindowBattery_ != nullptr) {
    battery_->Exclusive([this](battery::IBattery&) { thirdWindowBattery_->BeginRefresh(); });
  }
  interp::BatteryRecord& record = records_[Slot(index)];
  const auto i = static_cast<std::uint8_t>(index);

  if (i2cMode_) {
    // Over I2C there is one battery, read as one block.
    const bool read = index == 0 && battery_->RefreshBlock(0);
    // The EC was busy in another process: nothing failed, the record stays as it was.
    if (EcBusy()) return;
    if (!read) {
      if (index == 0 && !i2cFailureShown_) {
        i2cFailureShown_ = true;
        host_.ShowMessage(std::wstring(kI2cFailText), std::wstring(kProgramCaption), true);
      }
      readStaticInfo_[Slot(index)] = true;
      if (index == 0) {
        record.MarkUnreadable("the I2C block read failed");
      } else {
        record.Reset();  // over I2C there is no second battery
      }
      return;
    }
    i2cFailureShown_ = false;
  } else if (const bool present = battery_->IsBatteryPresent(i); EcBusy()) {
    return;
  } else if (!present) {
    readStaticInfo_[Slot(index)] = true;
    record.Reset();
    return;
  }

  // Read into a private copy; readers see the record whole, before or after.
  interp::BatteryInfo info = record.Snapshot();
  // The names are read once per attachment: their states stay with them.
  const interp::ReadingStates earlier = info.states;
  info.present = true;
  info.states.MarkRead();
  using Field = interp::BatteryField;
  // A value the third window could not deliver is not a reading: one read after a busy wait
  // ran out is unreadable, one for a battery without its ACPI device is not provided.
  auto track = [&](Field field, auto read) {
    if (thirdWindowBattery_ == nullptr) return read();
    const std::uint32_t started = thirdWindowBattery_->smbusTransactions();
    const std::uint32_t unserved = thirdWindowBattery_->unservedReads();
    auto value = read();
    if (thirdWindowBattery_->unservedReads() != unserved) {
      info.states.Set(field, interp::ReadingState::kNotProvided);
    } else if (thirdWindowBattery_->busyTimedOut() &&
               thirdWindowBattery_->smbusTransactions() != started) {
      info.states.Fail(field, "the EC's SMBus controller stayed busy");
    }
    return value;
  };
  info.identityUnavailable = i2cMode_;
  info.acPresent = battery_->IsAcPresent();
  info.acSourceFlag = battery_->GetAcSourceFlag();
  info.charging = battery_->IsCharging(i);

  info.batteryMode = track(Field::kBatteryMode, [&] { return battery_->GetBatteryMode(i); });
  info.temperature = track(Field::kTemperature, [&] { return battery_->GetTemperature(i); });
  info.voltage = track(Field::kVoltage, [&] { return battery_->GetVoltage(i); });
  info.current = track(Field::kCurrent, [&] { return battery_->GetCurrent(i); });
  info.averageCurrent =
      track(Field::kAverageCurrent, [&] { return battery_->GetAverageCurrent(i); });
  info.maxError = track(Field::kMaxError, [&] { return battery_->GetMaxError(i); });
  info.relativeStateOfCharge =
      track(Field::kRelativeStateOfCharge, [&] { return battery_->GetRelativeStateOfCharge(i); });
  info.absoluteStateOfCharge =
      track(Field::kAbsoluteStateOfCharge, [&] { return battery_->GetAbsoluteStateOfCharge(i); });
  info.remainingCapacity =
      track(Field::kRemainingCapacity, [&] { return battery_->GetRemainingCapacity(i); });
  info.fullChargeCapacity =
      track(Field::kFullChargeCapacity, [&] { return battery_->GetFullChargeCapacity(i); });
  info.runTimeToEmpty =
      track(Field::kRunTimeToEmpty, [&] { return battery_->GetRunTimeToEmpty(i); });
  info.chargingCurrent =
      track(Field::kChargingCurrent, [&] { return battery_->GetChargingCurrent(i); });
  info.chargingVoltage =
      track(Field::kChargingVoltage, [&] { return battery_->GetChargingVoltage(i); });
  info.batteryStatus = track(Field::kBatteryStatus, [&] { return battery_->GetBatteryStatus(i); });
  info.cycleCount = track(Field::kCycleCount, [&] { return battery_->GetCycleCount(i); });
  info.designCapacity =
      track(Field::kDesignCapacity, [&] { return battery_->GetDesignCapacity(i); });
  info.designVoltage = track(Field::kDesignVoltage, [&] { return battery_->GetDesignVoltage(i); });

  // Names and serial number once per attachment; a name that could not be read is read again
  // at the next refresh.
  constexpr Field kOnce[] = {Field::kManufacturerName, Field::kSerialNumber,
                             Field::kDeviceChemistry, Field::kDeviceName};
  const bool readingStaticInfo = readStaticInfo_[Slot(index)];
  if (readingStaticInfo) {
    wchar_t buffer[battery::kNameBufferLength] = {};
    info.manufacturerName = track(Field::kManufacturerName, [&] {
      return NameOrEmpty(battery_->GetManufacturerName(i, buffer));
    });
    info.serialNumber = track(Field::kSerialNumber, [&] { return battery_->GetSerialNumber(i); });
    info.deviceChemistry = track(Field::kDeviceChemistry, [&] {
      return NameOrEmpty(battery_->GetDeviceChemistry(i, buffer));
    });
    info.deviceName =
        track(Field::kDeviceName, [&] { return NameOrEmpty(battery_->GetDeviceName(i, buffer)); });
    readStaticInfo_[Slot(index)] = false;
    for (const Field field : kOnce) {
      if (info.states.Of(field) == interp::ReadingState::kUnreadable)
        readStaticInfo_[Slot(index)] = true;
    }
  } else if (earlier.pack == interp::ReadingState::kOk) {
    for (const Field field : kOnce) {
      const interp::ReadingState state = earlier.Of(field);
      if (state != interp::ReadingState::kOk) info.states.Set(field, state);
    }
  }

  info.lifeCapacity = interp::ComputeLifeCapacity(info.fullChargeCapacity, info.designCapacity);
  if (!info.states.IsOk(Field::kFullChargeCapacity) || !info.states.IsOk(Field::kDesignCapacity)) {
    info.states.Set(Field::kLifeCapacity,
                    info.states.Of(Field::kFullChargeCapacity) == interp::ReadingState::kOk
                        ? info.states.Of(Field::kDesignCapacity)
                        : info.states.Of(Field::kFullChargeCapacity));
  }
  const std::uint16_t series =
      track(Field::kPackConfig, [&] { return battery_->GetSeriesCells(i); });
  const std::uint16_t parallel =
      track(Field::kPackConfig, [&] { return battery_->GetParallelCells(i); });
  info.packConfigText = interp::FormatPackConfigText(series, parallel);

  info.throttleCurrentLimit = TruncateToWord(
      track(Field::kThrottleCurrentLimit, [&] { return battery_->GetThrottleCurrentLimit(i); }));
  info.throttleTemperature =
      track(Field::kThrottleTemperature, [&] { return battery_->GetThrottleTemperature(i); });
  info.veryLowVoltage =
      track(Field::kVeryLowVoltage, [&] { return battery_->GetVeryLowVoltage(i); });
  for (std::uint8_t cell = 0; cell < info.cellVoltage.size(); ++cell) {
    const auto field = static_cast<Field>(static_cast<int>(Field::kCellVoltage1) + cell);
    info.cellVoltage[cell] = track(field, [&] { return battery_->GetCellVoltage(i, cell); });
  }
  if (i2cMode_) {
    // The I2C battery block carries no names, mode, configuration or cells.
    for (const Field field :
         {Field::kManufacturerName, Field::kDeviceChemistry, Field::kDeviceName, Field::kPackConfig,
          Field::kBatteryMode, Field::kSerialNumber, Field::kDesignVoltage, Field::kMaxError,
          Field::kThrottleCurrentLimit, Field::kThrottleTemperature, Field::kVeryLowVoltage,
          Field::kCellVoltage1, Field::kCellVoltage2, Field::kCellVoltage3, Field::kCellVoltage4}) {
      info.states.Set(field, interp::ReadingState::kNotProvided);
    }
  }
  // Values read while another process held the EC are no readings; set-points stay pending.
  if (EcBusy()) {
    if (readingStaticInfo) readStaticInfo_[Slot(index)] = true;
    return;
  }
  record.Publish(std::move(info));

  // Set-points the panel changed go to the EC here, after the reads, each once.
  const interp::BatteryRecord::ThrottleWrites writes = record.TakeThrottleWrites();
  if (writes.on) battery_->SetThrottleOnCurrent(i, *writes.on);
  if (writes.off) battery_->SetThrottleOffCurrent(i, *writes.off);
}

// --- Run loop, user-interface thread -------------------------------------------------------

void ProgramSession::RequestRefresh() { refreshEvent_.Set(); }

void ProgramSession::ReadPowerWizData() {
  MachineReadings read;
  {
    std::lock_guard<std::mutex> lock(readingsMutex_);
    read = readings_;
  }
  powerWizData_.s3Voltage = read.s3Voltage;
  powerWizData_.s3Current = static_cast<std::int16_t>(read.s3Current);
  powerWizData_.d3Voltage = read.d3Voltage;
  powerWizData_.d3Current = static_cast<std::int16_t>(read.d3Current);
  powerWizData_.remainingCapacity =
      records_[0].WithLock([](const interp::BatteryInfo& info) { return info.remainingCapacity; });
}

std::uint8_t ProgramSession::ThrottleStatus() const {
  std::lock_guard<std::mutex> lock(readingsMutex_);
  return readings_.throttleStatus;
}

std::uint8_t ProgramSession::ReadEcByte(std::uint16_t address) {
  return ec_ != nullptr ? ec_->ReadByte(address) : 0;
}

void ProgramSession::WriteEcByte(std::uint16_t address, std::uint8_t value) {
  if (ec_ != nullptr) ec_->WriteByte(address, value);
}

EcAccess ProgramSession::ReadEc(std::uint32_t address) {
  EcAccess result;
  if (hostEc_ != nullptr) {
    host::EcAccess access = hostEc_->Read(address);
    return {access.ok, access.value, std::move(access.error)};
  }
  if (address > 0xFFFF) {
    result.error = "Address Over 0xFFFF !!";
    return result;
  }
  result.ok = true;
  result.value = ReadEcByte(static_cast<std::uint16_t>(address));
  return result;
}

EcAccess ProgramSession::WriteEc(std::uint32_t address, std::uint8_t value) {
  EcAccess result;
  result.value = value;
  if (hostEc_ != nullptr) {
    host::EcAccess access = hostEc_->Write(address, value);
    return {access.ok, access.value, std::move(access.error)};
  }
  if (address > 0xFFFF) {
    result.error = "Address Over 0xFFFF !!";
    return result;
  }
  result.ok = true;
  WriteEcByte(static_cast<std::uint16_t>(address), value);
  return result;
}

bool ProgramSession::AcPresent() {
  if (IsHost()) return hostAcPresent_.load();
  return battery_ != nullptr && battery_->IsAcPresent();
}

std::uint8_t ProgramSession::AcSourceFlag() {
  if (IsHost()) return hostAcUsb_.load() ? 1 : 0;
  return battery_ != nullptr ? battery_->GetAcSourceFlag() : 0;
}

// --- Shutdown --------------------------------------------------------------------------------

void ProgramSession::StopWorker() {
  if (workerStopped_) return;
  workerStopped_ = true;
  stopping_.store(true);
  stopEvent_.Set();
  host_.ReleaseWaitingMessages();
  if (workerStarted_) WaitForWorker(workerDoneEvent_);
  if (worker_.joinable()) worker_.join();
}

void ProgramSession::UnloadEcDriver() {
  if (driverUnloaded_) return;
  driverUnloaded_ = true;
  // Only a table this session bound.
  if (ecLibraryBinding_.module != nullptr && hw::EcLibrary().UnloadECDriver != nullptr) {
    hw::EcLibrary().UnloadECDriver();
  }
}

void ProgramSession::ReleaseAcpiLibrary() {
  if (acpiReleased_) return;
  acpiReleased_ = true;
  if (acpiLibraryTried_) hw::UnloadAcpiLibrary(acpiLibraryBinding_);
}

void ProgramSession::FreeBackend() {
  if (backendFreed_) return;
  backendFreed_ = true;
  ec_.reset();
  thirdWindowBattery_ = nullptr;
  battery_.reset();
  hostBatteries_.reset();
  hostEc_.reset();
}

void ProgramSession::ReleaseLibraries() {
  if (librariesReleased_) return;
  librariesReleased_ = true;
  hw::UnloadLibrary(ecLibraryBinding_);
  hw::UnloadLibrary(bridgeBinding_);
  // The copies lived in this run's private directory; nothing else is written there.
  os::RemovePrivateRunDirectory();
}

}  // namespace session
