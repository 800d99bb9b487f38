#include "battery/smbus_clock.h"

#include <sys/prctl.h>

#include <thread>

namespace battery {
namespace {

// The EC's transaction pause is short (5 ms) and a refresh takes ten of them, so the default
// timer slack of a thread (50 us, often more in practice) would add a few percent to every
// refresh. The thread that sleeps them asks to be woken as close to the deadline as the
// kernel can manage.
constexpr unsigned long kTimerSlackNs = 1;

class SystemClock final : public SmbusClock {
 public:
  void Sleep(std::chrono::microseconds duration) override {
    thread_local const bool tightened = prctl(PR_SET_TIMERSLACK, kTimerSlackNs, 0, 0, 0) == 0;
    (void)tightened;
    std::this_thread::sleep_for(duration);
  }
  std::chrono::steady_clock::time_point Now() override { return std::chrono::steady_clock::now(); }
};

}  // namespace

SmbusClock& SystemSmbusClock() {
  static SystemClock clock;
  return clock;
}

}  // namespace battery
