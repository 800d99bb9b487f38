// One timer tick's refresh of both batteries on the session's worker, against a private virtual
// notebook through the real carried libraries: from RequestRefresh until the worker reported
// battery 2. The EC's SMBus pauses (the 5 ms transaction pause and the busy polls) are slept for
// real by a clock that also adds up how long each sleep took, so the counters split the time of
// a refresh into waiting for the EC and our own work (library calls, the machine, the records).
#include "battery/smbus_clock.h"
#include "bench/support/private_machine.h"
#include "session/program_session.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

class CountingSmbusClock final : public battery::SmbusClock {
 public:
  void Sleep(std::chrono::microseconds duration) override {
    const Clock::time_point start = Clock::now();
    std::this_thread::sleep_for(duration);
    const Clock::duration slept = Clock::now() - start;
    std::lock_guard<std::mutex> lock(mutex_);
    slept_ += slept;
    ++sleeps_;
  }
  Clock::time_point Now() override { return Clock::now(); }

  // Time slept and number of sleeps since the last call.
  std::pair<Clock::duration, long> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto taken = std::make_pair(slept_, sleeps_);
    slept_ = Clock::duration::zero();
    sleeps_ = 0;
    return taken;
  }

 private:
  std::mutex mutex_;
  Clock::duration slept_{};
  long sleeps_ = 0;
};

bench::PrivateMachine& Machine() {
  static bench::PrivateMachine machine("packwatch-session-bench");
  return machine;
}

void RefreshPair(benchmark::State& state, const char* profile) {
  bench::PrivateMachine& m = Machine();
  if (const std::string error = m.Use(profile, 0.0); !error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  CountingSmbusClock smbus;
  bench::WaitingHost host;
  {
    session::ProgramSession program(host, session::SmbusClockOptions(&smbus));
    if (!bench::StartAsTheProgramDoes(program)) {
      state.SkipWithError("start-up failed");
      return;
    }
    // The first refresh reads the names as well; measure the steady ticks after it.
    program.RequestRefresh();
    host.WaitForPair(1);
    smbus.Take();

    Clock::duration total{};
    Clock::duration paused{};
    long pauses = 0;
    for (auto _ : state) {
      const long next = host.Pairs() + 1;
      const Clock::time_point start = Clock::now();
      program.RequestRefresh();
      host.WaitForPair(next);
      const Clock::duration elapsed = Clock::now() - start;
      const auto [slept, sleeps] = smbus.Take();
      total += elapsed;
      paused += slept;
      pauses += sleeps;
      state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    }
    const auto iterations = static_cast<double>(state.iterations());
    const auto ms = [](Clock::duration d) {
      return std::chrono::duration<double, std::milli>(d).count();
    };
    state.counters["ec_pause_ms"] = ms(paused) / iterations;
    state.counters["own_ms"] = ms(total - paused) / iterations;
    state.counters["pauses"] = static_cast<double>(pauses) / iterations;
  }
}

void BM_RefreshPairDefault(benchmark::State& state) { RefreshPair(state, "window-wmi"); }
void BM_RefreshPairMailbox(benchmark::State& state) { RefreshPair(state, "mailbox"); }

BENCHMARK(BM_RefreshPairDefault)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RefreshPairMailbox)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
