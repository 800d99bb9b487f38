/*
 * Brings up a live session and a Power Wiz window over it for tests. Start installs the hot-key
 * device provider, selects the profile, then acquires the single instance, probes backends, starts
 * the worker and checks the EC identity, in that order, before creating the window and handing it
 * powerWizData. Tick asks for a refresh, waits until the worker reports battery index 1 through
 * BatteryRefreshed, then reads the figures and refreshes the window. TearDown destroys the window
 * before the session.
 */
#include "tests/powerwiz_window/live_power_wiz.h"

#include "os/object_service.h"
#include "vnb/com/hotkey_device.h"

#include <chrono>

namespace powerwiz_test {

void LivePowerWizTest::TearDown() {
  window_.reset();
  session_.reset();
  E2eTest::TearDown();
}

void LivePowerWizTest::Start(const char* profile) {
  os::SetObjectProvider(vnb::HotKeyDeviceProvider());
  ASSERT_NO_FATAL_FAILURE(UseProfile(profile));
  session_ = std::make_unique<session::ProgramSession>(*this);
  ASSERT_TRUE(session_->AcquireSingleInstance());
  ASSERT_TRUE(session_->ProbeBackends());
  ASSERT_TRUE(session_->StartWorker());
  ASSERT_TRUE(session_->CheckEcIdentity().valid);
  window_ = std::make_unique<powerwiz::CWiz>();
  window_->SetData(&session_->powerWizData());
}

void LivePowerWizTest::Tick() {
  int before = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The count is taken before the request, so a refresh that finishes before the wait starts
    // still satisfies the predicate.
    before = refreshed_[1];
  }
  session_->RequestRefresh();
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate guards against spurious wakeups; after ten seconds without a new index-1
    // refresh the assertion fails.
    ASSERT_TRUE(
        changed_.wait_for(lock, std::chrono::seconds(10), [&] { return refreshed_[1] > before; }));
  }
  session_->ReadPowerWizData();
  window_->RefreshPowerWiz();
}

void LivePowerWizTest::WriteEcWord(std::uint16_t address, std::uint16_t value) {
  // Low byte at the address, high byte at the next one; for example, 0xFE0C writes 0x0C then 0xFE.
  session_->WriteEcByte(address, static_cast<std::uint8_t>(value & 0xFF));
  session_->WriteEcByte(static_cast<std::uint16_t>(address + 1),
                        static_cast<std::uint8_t>(value >> 8));
}

void LivePowerWizTest::BatteryRefreshed(int index) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Called from the worker, so the count is changed under the same mutex that Tick waits on.
  ++refreshed_[index];
  changed_.notify_all();
}

}  // namespace powerwiz_test
