// The Power Wiz window fed as the main window feeds it: the program session on this process's
// own virtual notebook refreshes the records, reads the S3/D3 figures into powerWizData, and
// the window recomputes from them.
#pragma once

// The machine's headers come before any Qt header: Qt's `slots` keyword would otherwise rename
// a field of the machine state.
#include "tests/e2e/e2e_fixture.h"
#include "vnb/machine/ec_map.h"

#include "powerwiz/power_wiz_window.h"
#include "session/program_session.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace powerwiz_test {

class LivePowerWizTest : public e2e::E2eTest, public session::ISessionHost {
 protected:
  void TearDown() override;

  // The profile's machine with its clock stopped, the session started as the main window
  // starts it, and the window created and handed powerWizData.
  void Start(const char* profile);
  // One timer tick: both records refreshed, then the figures read and the window refreshed.
  void Tick();
  // Writes a 16-bit EC word, low byte first, as the EC keeps it.
  void WriteEcWord(std::uint16_t address, std::uint16_t value);

  void BatteryRefreshed(int index) override;
  void ShowMessage(std::wstring, std::wstring, bool) override {}
  void ReleaseWaitingMessages() override {}

  std::unique_ptr<session::ProgramSession> session_;
  std::unique_ptr<powerwiz::CWiz> window_;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int refreshed_[2] = {0, 0};
};

}  // namespace powerwiz_test
