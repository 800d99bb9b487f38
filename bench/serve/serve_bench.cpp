// A scrape's own time: rendering /metrics from the snapshot of the last refresh (two packs read,
// a few error counters). RssGrowth renders 1000 in a row and reports the resident memory
// before and after as counters.
#include "cli/metrics_text.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

namespace {

// Builds a fixed snapshot with two present packs that differ in index and pack configuration, plus
// one read-error entry and a thousand refreshes, so every render gets the same input.
cli::MetricsSnapshot TwoPacks() {
  cli::MetricsSnapshot s;
  s.machineKind = "virtual";
  s.machineName = "lab-07";
  s.backend = "window";
  s.ecVersion = "NVAP3105";
  s.chipId = "8528";
  for (int b = 0; b < 2; ++b) {
    interp::BatteryInfo info(b + 1);
    info.present = true;
    info.states.MarkRead();
    info.manufacturerName = L"NV15A2F5KE";
    info.deviceName = L"VX3S44A";
    info.deviceChemistry = L"LTS0";
    info.packConfigText = b == 0 ? L"3S2P" : L"4S1P";
    info.voltage = 11474;
    info.current = 2199;
    info.temperature = 27.9f;
    info.cellVoltage = {3844, 3816, 3814, 4041};
    info.batteryStatus = 0x00C0;
    s.batteries[b] = info;
    s.healthVerdict[b] = 1;
    s.healthThreshold[b] = 300;
  }
  s.acOnline = true;
  s.throttleStatus = 0;
  s.readErrors[{"1", "smbus_busy"}] = 12;
  s.refreshes = 1000;
  s.lastRefreshSeconds = 1.7e9;
  return s;
}

// Returns the VmRSS figure in KiB. It gives -1 when the file cannot be opened or has no VmRSS
// line, and the last matching line wins.
long ResidentKib() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, "VmRSS:", 6) == 0) std::sscanf(line + 6, "%ld", &kib);
  }
  std::fclose(status);
  return kib;
}

void BM_RenderMetrics(benchmark::State& state) {
  const cli::MetricsSnapshot snapshot = TwoPacks();
  // The benchmark argument, 0 or 1, is cast straight to cli::MetricsFormat.
  const auto format = static_cast<cli::MetricsFormat>(state.range(0));
  for (auto _ : state) {
    // Each render is stamped one second after the snapshot's last refresh time.
    std::string text = cli::RenderMetrics(snapshot, {.nowSeconds = 1.7e9 + 1}, format);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_RenderMetrics)->Arg(0)->Arg(1)->ArgName("openmetrics");

void BM_RssGrowthOver1000Renders(benchmark::State& state) {
  const cli::MetricsSnapshot snapshot = TwoPacks();
  long before = 0;
  long after = 0;
  for (auto _ : state) {
    // Both readings are taken inside each of the five iterations, so the counters keep only the
    // last iteration's values.
    before = ResidentKib();
    for (int i = 0; i < 1000; ++i) {
      // nowSeconds goes up by one per render, so no two renders share a time input.
      std::string text =
          cli::RenderMetrics(snapshot, {.nowSeconds = 1.7e9 + i}, cli::MetricsFormat::kText);
      benchmark::DoNotOptimize(text);
    }
    after = ResidentKib();
  }
  state.counters["rss_before_kib"] = static_cast<double>(before);
  state.counters["rss_after_kib"] = static_cast<double>(after);
}
BENCHMARK(BM_RssGrowthOver1000Renders)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
