// One timer tick's refresh of both batteries, from RequestRefresh until the worker reported
// battery 2, against a private virtual notebook running in real time through the real carried
// libraries. Each figure is a ratio or a target measured in this run:
//
// - RefreshAgainstFloor/<profile>: the median refresh against its physical floor, the 5 ms
//   SMBus pauses the profile requires (counted in this run and checked against the address
//   tables: 10 on a steady refresh, 13 on the refresh after a pack was attached). Target: a
//   median of at most 1.02 x the floor. The pauses go to the product's own clock; a counting
//   wrapper only adds them up.
// - StuckSmbus/<profile>: the same with the EC's SMBus controller hung (busy byte stuck).
//   Target: under 500 ms, within one 500 ms tick.
// - OwnTime/<profile>: the paths without pauses (mailbox, I2C): all of it is our own time and
//   the machine's. Target: under 1 ms.
#include "battery/smbus_clock.h"
#include "bench/support/private_machine.h"
#include "session/program_session.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The product's clock, counted.
class CountingClock final : public battery::SmbusClock {
 public:
  void Sleep(std::chrono::microseconds duration) override {
    if (duration == std::chrono::milliseconds(5)) pauses_.fetch_add(1);
    battery::SystemSmbusClock().Sleep(duration);
  }
  Clock::time_point Now() override { return battery::SystemSmbusClock().Now(); }
  long TakePauses() { return pauses_.exchange(0); }

 private:
  std::atomic<long> pauses_{0};
};

bench::PrivateMachine& Machine() {
  static bench::PrivateMachine machine("packwatch-refresh-bench");
  return machine;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2.0;
}

enum class Kind { kFloor, kStuck, kOwnTime };

void Refresh(benchmark::State& state, const char* profile, Kind kind) {
  bench::PrivateMachine& m = Machine();
  if (const std::string error = m.Use(profile, 1.0); !error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  CountingClock clock;
  bench::WaitingHost host;
  session::ProgramSession program(host, session::SmbusClockOptions(&clock));
  if (!bench::StartAsTheProgramDoes(program)) {
    state.SkipWithError("start-up failed");
    return;
  }
  std::string error;
  auto refresh = [&] {
    const long next = host.Pairs() + 1;
    const Clock::time_point start = Clock::now();
    program.RequestRefresh();
    host.WaitForPair(next);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  };
  // The first refresh reads the names as well.
  refresh();
  clock.TakePauses();

  // The refresh after a pack was attached reads its names again (battery 1: its Smart Battery
  // values go over the EC's SMBus on every third-window profile).
  long attachPauses = 0;
  if (kind == Kind::kFloor && m.machine->SetBattery(0, false, &error)) {
    refresh();
    clock.TakePauses();
    m.machine->SetBattery(0, true, &error);
    refresh();
    attachPauses = clock.TakePauses();
  }
  if (kind == Kind::kStuck) m.machine->SetFault("smbus-stuck", true, &error);

  std::vector<double> times;
  long minPauses = 1L << 30;
  long maxPauses = 0;
  for (auto _ : state) {
    const double ms = refresh();
    const long pauses = clock.TakePauses();
    minPauses = std::min(minPauses, pauses);
    maxPauses = std::max(maxPauses, pauses);
    times.push_back(ms);
    state.SetIterationTime(ms / 1000.0);
  }
  if (kind == Kind::kStuck) m.machine->SetFault("smbus-stuck", false, &error);
  program.StopWorker();

  const double median = Median(times);
  state.counters["median_ms"] = median;
  state.counters["pauses"] = static_cast<double>(maxPauses);
  if (minPauses != maxPauses) state.counters["pauses_varied_from"] = static_cast<double>(minPauses);
  if (kind == Kind::kFloor) {
    const double floor = 5.0 * static_cast<double>(maxPauses);
    state.counters["floor_ms"] = floor;
    state.counters["ratio"] = floor > 0.0 ? median / floor : 0.0;
    state.counters["attach_pauses"] = static_cast<double>(attachPauses);
  }
}

void Floor(benchmark::State& state, const char* profile) { Refresh(state, profile, Kind::kFloor); }
void Stuck(benchmark::State& state, const char* profile) { Refresh(state, profile, Kind::kStuck); }
void OwnTime(benchmark::State& state, const char* profile) {
  Refresh(state, profile, Kind::kOwnTime);
}

// Registered by profile name at start-up: a profile name holds dashes, which a macro argument
// does not carry through the code formatter unchanged.
const bool kRegistered = [] {
  using Run = void (*)(benchmark::State&, const char*);
  const struct {
    const char* measure;
    Run run;
    const char* profile;
    int iterations;
  } benchmarks[] = {
      {"Floor", Floor, "window-wmi", 40},    {"Floor", Floor, "window-com", 40},
      {"Floor", Floor, "window-noacpi", 40}, {"Floor", Floor, "alt-sl", 40},
      {"Floor", Floor, "alt-kl", 40},        {"Floor", Floor, "one-battery", 40},
      {"Stuck", Stuck, "alt-sl", 10},        {"Stuck", Stuck, "alt-kl", 10},
      {"OwnTime", OwnTime, "mailbox", 200},  {"OwnTime", OwnTime, "i2c", 200},
      {"OwnTime", OwnTime, "i2c-pci", 200},
  };
  for (const auto& b : benchmarks) {
    const std::string name = std::string(b.measure) + "/" + b.profile;
    benchmark::RegisterBenchmark(name.c_str(), b.run, b.profile)
        ->UseManualTime()
        ->Iterations(b.iterations)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
