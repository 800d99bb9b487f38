// One timer tick's refresh of both batteries on the session's worker, against a private virtual
// notebook through the real carried libraries: from RequestRefresh until the worker reported
// battery 2. The EC's SMBus pauses (the 5 ms transaction pause and the busy polls) are slept for
// real by a clock that also adds up how long each sleep took, so the counters split the time of
// a refresh into waiting for the EC and our own work (library calls, the machine, the records).
#include "battery/smbus_clock.h"
#include "hw/library_binding.h"
#include "os/object_service.h"
#include "resources/resource_table.h"
#include "session/program_session.h"
#include "vnb/machine/machine.h"
#include "vnb/machine/segment.h"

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

class WaitingHost final : public session::ISessionHost {
 public:
  void BatteryRefreshed(int index) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (index == 1) ++pairs_;
    done_.notify_all();
  }
  void ShowMessage(std::wstring, std::wstring, bool) override {}
  void ReleaseWaitingMessages() override {}

  long Pairs() {
    std::lock_guard<std::mutex> lock(mutex_);
    return pairs_;
  }
  void WaitForPair(long count) {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return pairs_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  long pairs_ = 0;
};

// The process's own machine and folders, as the tests have them.
struct PrivateMachine {
  PrivateMachine() {
    base = std::filesystem::temp_directory_path() /
           ("packwatch-session-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(base / "cwd");
    std::filesystem::create_directories(base / "tmp");
    std::filesystem::create_directories(base / "run");
    std::filesystem::current_path(base / "cwd");
    setenv("TMPDIR", (base / "tmp").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (base / "run").c_str(), 1);
    name = "packwatch-session-bench-" + std::to_string(getpid());
    setenv("PACKWATCH_VNB", name.c_str(), 1);
    hw::SetResourceFinder(resources::FindResource);
    std::string error;
    machine = vnb::Machine::Open(vnb::Segment::NameFromEnvironment(), &error);
    if (machine == nullptr) std::abort();
  }
  ~PrivateMachine() {
    machine.reset();
    vnb::Segment::Remove("/" + name);
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
  }
  std::filesystem::path base;
  std::string name;
  std::unique_ptr<vnb::Machine> machine;
};

PrivateMachine& Machine() {
  static PrivateMachine machine;
  return machine;
}

void RefreshPair(benchmark::State& state, const char* profile) {
  PrivateMachine& m = Machine();
  std::string error;
  if (!m.machine->SelectProfile(profile, &error) || !m.machine->SetSpeed(0.0, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  CountingSmbusClock smbus;
  WaitingHost host;
  {
    session::ProgramSession program(host, session::SessionOptions{os::SystemSeconds, &smbus});
    if (!program.AcquireSingleInstance() || !program.ProbeBackends() || !program.StartWorker() ||
        !program.CheckEcIdentity().valid) {
      state.SkipWithError("start-up failed");
      return;
    }
    program.InitThrottleSetPoints(0);
    program.InitThrottleSetPoints(1);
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
