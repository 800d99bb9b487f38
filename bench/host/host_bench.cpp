// One refresh of the host's two batteries over a fixture tree modelled on a two-battery notebook
// (the entries listed, AC read, each uevent read once and converted). The kernel's own time for
// a real battery (the firmware's battery method) is not ours; the CPU time here is. Target: below
// 0.2 ms per refresh.
#include "host/power_supply.h"
#include "tests/support/sysfs_fixture.h"

#include <benchmark/benchmark.h>

namespace {

void BM_HostRefreshTwoBatteries(benchmark::State& state) {
  testing_support::SysfsFixture fixture;
  fixture.TwoBatteryNotebook();
  host::PowerSupplies supplies(fixture.root().string());
  interp::BatteryInfo first(1);
  interp::BatteryInfo second(2);
  for (auto _ : state) {
    supplies.BeginRefresh();
    supplies.ReadBattery(0, first);
    supplies.ReadBattery(1, second);
    benchmark::DoNotOptimize(first.voltage);
    benchmark::DoNotOptimize(second.voltage);
  }
  if (!first.present || !second.present)
    state.SkipWithError("the fixture's batteries were not read");
}
BENCHMARK(BM_HostRefreshTwoBatteries)->Unit(benchmark::kMicrosecond);

}  // namespace
