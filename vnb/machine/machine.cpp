/*
 * Ties the Machine facade to the shared segment and drives the model's clock. Each setter opens a
 * Session, whose constructor locks the segment and advances the clock to the current monotonic
 * time before the change is applied. Setters that change the packs then run a zero-length
 * StepMachine and RefreshDerived, so readings reflect the change at once. SimulatedTime maps
 * monotonic nanoseconds to simulated seconds through a base and a speed. AdvanceClock steps the
 * model at most once per 50 ms of real time.
 */
#include "vnb/machine/machine.h"

#include "vnb/machine/ec_map.h"
#include "vnb/machine/ec_smbus.h"
#include "vnb/machine/notebook.h"

#include <cmath>
#include <cstdio>
#include <mutex>

namespace vnb {
namespace {

constexpr std::int64_t kStepNs = 50'000'000;  // the model moves at most every 50 ms of real time
constexpr double kMaxSpeed = 1e6;

}  // namespace

// Returns null when Segment::Open fails, with error passed straight through to it.
std::unique_ptr<Machine> Machine::Open(const std::string& segmentName, std::string* error) {
  std::unique_ptr<Segment> segment = Segment::Open(segmentName, error);
  if (!segment) return nullptr;
  return std::unique_ptr<Machine>(new Machine(std::move(segment)));
}

// One machine per process, opened on the first call. If opening fails, the error goes to stderr
// once, and this call and every later one return null.
Machine* Machine::Process() {
  static std::once_flag once;
  static std::unique_ptr<Machine> machine;
  std::call_once(once, [] {
    std::string error;
    machine = Open(Segment::NameFromEnvironment(), &error);
    if (!machine) std::fprintf(stderr, "virtual notebook: %s\n", error.c_str());
  });
  return machine.get();
}

// With simBase 100, realBaseNs 1e9, nowNs 3e9 and speed 60: 100 + 2 * 60 = 220 simulated seconds.
double SimulatedTime(const MachineState& state, std::int64_t nowNs) {
  const Clock& c = state.clock;
  return c.simBase + static_cast<double>(nowNs - c.realBaseNs) * 1e-9 * c.speed;
}

bool AdvanceClock(MachineState& state, std::int64_t nowNs) {
  Clock& c = state.clock;
  // Within 50 ms of the last step this returns false and leaves the state unchanged.
  if (nowNs - c.lastStepNs < kStepNs) return false;
  // Taken before the dt test, so a frozen clock (speed 0) still waits another 50 ms before the
  // next try.
  c.lastStepNs = nowNs;
  const double sim = SimulatedTime(state, nowNs);
  const double dt = sim - c.simNow;
  // The negated test also rejects a NaN dt.
  if (!(dt > 0.0)) return false;
  StepMachine(state, dt);
  c.simNow = sim;
  ++c.stepCount;
  RefreshDerived(state);
  return true;
}

// The lock is taken before the clock advances. kObserve skips SMBus polling; other kinds poll, and
// the flag is true only for kRequest.
Session::Session(Machine& machine, HostRequest kind) : machine_(machine), now_(MonotonicNs()) {
  machine_.segment().Lock();
  MachineState& s = state();
  AdvanceClock(s, now_);
  if (kind != HostRequest::kObserve) SmbusPoll(s, now_, kind == HostRequest::kRequest);
}

bool Machine::SelectProfile(std::string_view name, std::string* error) {
  const std::optional<std::size_t> index = FindProfile(name);
  if (!index) {
    if (error) *error = "unknown profile \"" + std::string(name) + "\"";
    return false;
  }
  Session session(*this, HostRequest::kObserve);
  ResetMachine(session.state(), *index);
  return true;
}

bool Machine::SetAc(bool plugged) {
  Session session(*this, HostRequest::kObserve);
  session.state().config.acPlugged = plugged ? 1 : 0;
  StepMachine(session.state(), 0.0);
  RefreshDerived(session.state());
  return true;
}

bool Machine::SetBattery(std::size_t slot, bool present, std::string* error) {
  if (slot >= kBatterySlots) {
    // slot is zero-based, but the message counts from 1, so slot 2 reports "no battery 3".
    if (error) *error = "no battery " + std::to_string(slot + 1) + " (use 1 or 2)";
    return false;
  }
  Session session(*this, HostRequest::kObserve);
  MachineState& s = session.state();
  if (!s.slots[slot].exists) {
    if (error) {
      *error = "profile " + std::string(ProfileAt(s.config.profile).name) + " has no battery " +
               std::to_string(slot + 1);
    }
    return false;
  }
  s.slots[slot].present = present ? 1 : 0;
  StepMachine(s, 0.0);
  RefreshDerived(s);
  return true;
}

bool Machine::SetFault(Fault fault, bool on) {
  Session session(*this, HostRequest::kObserve);
  MachineState& s = session.state();
  if (on) {
    s.config.faults |= FaultBit(fault);
  } else {
    s.config.faults &= ~FaultBit(fault);
  }
  // The ROM is rebuilt from the state, which now holds the updated fault bits.
  if (fault == Fault::kRomNoSignature || fault == Fault::kBadVersion) BuildRom(s);
  // Applies only when the busy fault is cleared while a transaction is running with no latched
  // result.
  if (fault == Fault::kSmbusBusyStuck && !on && s.smbus.running && !s.smbus.resultValid) {
    // The controller recovers: the stuck transaction ends without a result.
    s.smbus.running = 0;
    s.smbus.registers[kEcSmbusStatus] = kEcSmbusStatusDone | kEcSmbusStatusError;
    if (IsSecondLayout(s)) s.ecRam[ec::kSmbusBusy] = 0;
  }
  return true;
}

bool Machine::SetFault(std::string_view name, bool on, std::string* error) {
  const std::optional<Fault> fault = FindFault(name);
  if (!fault) {
    if (error) *error = "unknown fault \"" + std::string(name) + "\"";
    return false;
  }
  return SetFault(*fault, on);
}

bool Machine::SetSpeed(double speed, std::string* error) {
  // Also rejects NaN and infinity; 0 is accepted and freezes simulated time.
  if (!std::isfinite(speed) || speed < 0.0 || speed > kMaxSpeed) {
    if (error) *error = "speed must be a number from 0 to 1000000";
    return false;
  }
  Session session(*this, HostRequest::kObserve);
  Clock& c = session.state().clock;
  // Rebase so that simulated time runs on without a jump.
  c.simBase = SimulatedTime(session.state(), session.now());
  c.realBaseNs = session.now();
  c.speed = speed;
  return true;
}

void Machine::AdvanceSimulated(double seconds) {
  // Rejects zero, negative and NaN amounts.
  if (!(seconds > 0.0)) return;
  Session session(*this, HostRequest::kObserve);
  MachineState& s = session.state();
  StepMachine(s, seconds);
  // Both simBase and simNow move by the same amount, so the next AdvanceClock measures dt from the
  // shifted timeline and does not step over this jump again.
  s.clock.simBase += seconds;
  s.clock.simNow += seconds;
  ++s.clock.stepCount;
  RefreshDerived(s);
}

}  // namespace vnb
