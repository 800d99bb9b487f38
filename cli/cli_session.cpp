#include "cli/cli_session.h"

#include "formats/health_table.h"
#include "interp/file_text.h"
#include "interp/invalid_argument.h"

#include <chrono>

namespace cli {
namespace {

// Long enough for a refresh on a loaded machine with a stuck SMBus; only a hang runs into it.
constexpr auto kRefreshPatience = std::chrono::seconds(30);

}  // namespace

std::string Narrow(const std::wstring& text) { return interp::NarrowLatin1(text); }

void CliHost::BatteryRefreshed(int index) {
  if (index != 1) return;
  std::lock_guard<std::mutex> lock(mutex_);
  ++refreshes_;
  changed_.notify_all();
}

void CliHost::ShowMessage(std::wstring text, std::wstring caption, bool) {
  Print(Narrow(caption) + ": " + Narrow(text));
}

void CliHost::Print(const std::string& line) {
  std::lock_guard<std::mutex> lock(mutex_);
  err_ << line << '\n';
  err_.flush();
}

bool CliHost::WaitForRefreshAfter(long before) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, kRefreshPatience, [&] { return refreshes_ > before; });
}

long CliHost::refreshes() {
  std::lock_guard<std::mutex> lock(mutex_);
  return refreshes_;
}

namespace {
session::SessionOptions OptionsFor(const session::Machine& machine) {
  session::SessionOptions options;
  options.machine = machine;
  return options;
}
}  // namespace

CliSession::CliSession(std::ostream& err, const session::Machine& machine)
    : host_(err), session_(std::make_unique<session::ProgramSession>(host_, OptionsFor(machine))) {}

// The session's destructor stops the worker, unloads the driver and the ACPI library, frees the
// backend and deletes the written copies, in that order.
CliSession::~CliSession() = default;

bool CliSession::Open() {
  session::ProgramSession& s = *session_;
  if (!s.ProbeBackends()) {
    host_.Print(
        "packwatch-cli: the EC cannot be reached (no I2C connection answered, and the EC library "
        "or its driver could not be loaded)");
    return false;
  }
  if (!s.StartWorker()) {
    host_.Print("packwatch-cli: the EC cannot be reached (no way to the EC could be set up)");
    return false;
  }
  identity_ = s.CheckEcIdentity();
  if (!identity_.valid) {
    host_.Print(Narrow(identity_.failureText));
    return false;
  }
  s.InitThrottleSetPoints(0);
  s.InitThrottleSetPoints(1);
  // The window loads the table last in its start-up and reports a short line once.
  if (formats::LoadHealthTable(s.record(0)).ShouldReportInvalidArgument()) {
    host_.Print(std::string("BatteryHealth.txt: ") + interp::kInvalidParameterMessage);
  }
  return true;
}

bool CliSession::Refresh() {
  session::ProgramSession& s = *session_;
  const long before = host_.refreshes();
  s.RequestRefresh();
  if (!host_.WaitForRefreshAfter(before)) {
    host_.Print("packwatch-cli: the batteries were not read in time");
    return false;
  }
  s.ReadPowerWizData();
  for (const int index : {0, 1}) {
    interp::BatteryRecord& record = s.record(index);
    const bool present =
        record.WithLock([](const interp::BatteryInfo& info) { return info.present; });
    record.SetHealthCheckEnabled(present && s.cycleCountReadable());
  }
  return true;
}

}  // namespace cli
