// The machine's headers come before any Qt header: Qt's `slots` keyword would otherwise
// rename a field of the machine state.
#include "tests/support/machine_sandbox.h"
#include "vnb/machine/ec_map.h"
#include "vnb/machine/machine.h"
#include "vnb/machine/segment.h"

#include "tests/panel/live_panels.h"
#include "tests/support/vnbctl.h"

#include "hw/library_binding.h"
#include "os/folders.h"
#include "resources/resource_table.h"

#include <QFrame>
#include <QTest>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace panel_test {

namespace {

// A number as vnbctl reads it.
std::string Hex(unsigned value) {
  // "0x", at most eight hex digits of an unsigned and the terminator fit in 16 characters.
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

}  // namespace

int SetPointWordInEc(std::size_t slot, bool throttleOn) {
  const vnb::ec::BatteryMap& map = vnb::ec::MapOf(slot);
  int word = 0;
  // The high byte is read first, then the low byte, and the word is built as hi * 256 + lo; for
  // example 0xFC then 0x17 give 64512 + 23 = 64535.
  for (const std::uint16_t address : {throttleOn ? map.throttleOnHi : map.throttleOffHi,
                                      throttleOn ? map.throttleOnLo : map.throttleOffLo}) {
    const std::string line =
        testing_support::RunVnbctl({"ec", "read", Hex(address)}).out;  // "0x066A: 0xFC\n"
    unsigned value = 0;
    // %*x skips the echoed address; anything other than exactly one parsed value, such as empty
    // output, gives -1.
    if (std::sscanf(line.c_str(), "%*x: %x", &value) != 1) return -1;
    word = word * 256 + static_cast<int>(value);
  }
  return word;
}

void WriteSetPointWordInEc(std::size_t slot, bool throttleOn, int word) {
  const vnb::ec::BatteryMap& map = vnb::ec::MapOf(slot);
  const auto write = [](std::uint16_t address, int value) {
    testing_support::RunVnbctl({"ec", "write", Hex(address), Hex(value)});
  };
  // Splits the word the same way it is read back: the high byte goes to the hi address and the low
  // byte to the lo address.
  write(throttleOn ? map.throttleOnHi : map.throttleOffHi, (word >> 8) & 0xFF);
  write(throttleOn ? map.throttleOnLo : map.throttleOffLo, word & 0xFF);
}

LivePanels::LivePanels() {
  // One machine per process, reset to a profile by each Start().
  sandbox_ = std::make_unique<testing_support::MachineSandbox>("packwatch-panel");
  // Starts with no private run directory; the destructor removes it again.
  os::RemovePrivateRunDirectory();
  // Panels and the session look up resources through this finder; the destructor sets it back to
  // null.
  hw::SetResourceFinder(resources::FindResource);
}

LivePanels::~LivePanels() {
  // Stop comes first so the session, queue and panels are gone before the finder is cleared and
  // the sandbox released.
  Stop();
  os::RemovePrivateRunDirectory();
  hw::SetResourceFinder(nullptr);
  sandbox_.reset();
}

void LivePanels::Stop() {
  // The worker goes first; refreshes it queued for the panels are dropped with the queue.
  session_.reset();
  // Any task that still runs after this sees null panels and skips the redraw; the window reset
  // then deletes the frames and panels it owns.
  if (queue_ != nullptr) queue_->Close();
  panels_[0] = panels_[1] = nullptr;
  window_.reset();
  queue_.reset();
}

std::string LivePanels::Start(const char* profile) {
  // Makes Start repeatable: any previous session, queue and window are torn down first.
  Stop();
  if (std::string error = sandbox_->FreezeAtProfile(profile); !error.empty()) return error;

  // The queue is created before the session because the session reports refreshes through
  // BatteryRefreshed, which posts to the queue.
  queue_ = std::make_unique<gui::UiQueue>();
  session_ = std::make_unique<session::ProgramSession>(*this);
  if (!session_->ProbeBackends()) return "ProbeBackends failed";
  if (!session_->StartWorker()) return "StartWorker failed";
  if (!session_->CheckEcIdentity().valid) return "CheckEcIdentity failed";

  // Two frames one above the other, each resized to its panel as the main window does.
  window_ = std::make_unique<QWidget>();
  int top = 4;
  for (int index = 0; index < 2; ++index) {
    auto* frame = new QFrame(window_.get());
    frame->move(4, top);
    auto* panel = new app::CBat(frame);
    panel->show();
    // The frame takes the panel's size once the panel is shown.
    frame->resize(panel->size());
    // Frames stack with a 4-pixel gap, top growing by each frame's height; for example, two
    // 300-high frames end at top = 4 + 304 + 304 = 612.
    top += frame->height() + 4;
    panel->SetRecord(&session_->record(index));
    panel->SetTitle(QStringLiteral("Battry %1").arg(index + 1));
    session_->InitThrottleSetPoints(index);
    panel->ShowThrottleSetPoints();
    // The panel keeps a pointer to this flag, so the value lives in a member that outlives the
    // panels.
    cycleCountReadable_ = session_->cycleCountReadable();
    panel->SetCycleCountReadable(&cycleCountReadable_);
    panel->ApplyPresence();
    panels_[index] = panel;
  }
  // Four pixels of margin on each side horizontally; top already includes the bottom gap.
  window_->resize(panels_[0]->width() + 8, top);
  window_->show();
  return "";
}

bool LivePanels::RefreshOnce() {
  // Waits for two more counts, one posted redraw per battery.
  const int wanted = refreshes_ + 2;
  session_->RequestRefresh();
  // qWaitFor keeps processing events while it polls, so posted redraws can run; it gives up after
  // 10 seconds and returns false.
  return QTest::qWaitFor([&] { return refreshes_ >= wanted; }, 10000);
}

void LivePanels::BatteryRefreshed(int index) {
  // The call may come from the worker; posting moves the redraw and the count onto the
  // user-interface thread, where refreshes_ is read.
  queue_->Post([this, index] {
    if (panels_[index] != nullptr) panels_[index]->Refresh();
    ++refreshes_;
  });
}

void LivePanels::ShowMessage(std::wstring text, std::wstring, bool) {
  // Messages can arrive from the worker or the user-interface thread, so the list is guarded by
  // the mutex.
  std::lock_guard<std::mutex> lock(mutex_);
  messages_.push_back(std::move(text));
}

std::vector<std::wstring> LivePanels::sessionMessages() const {
  // Returns a copy taken under the lock, so callers never hold the lock.
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_;
}

}  // namespace panel_test
