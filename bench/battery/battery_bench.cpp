// One refresh's worth of getter calls for one battery, against the in-test EC library. The
// SMBus pauses are recorded by a fake clock instead of slept, so the time shown is our own
// CPU cost; the counters show the EC library calls and the pauses a real refresh would take.
#include "battery/battery_func_3th.h"
#include "battery/battery_gene_func.h"
#include "tests/support/fake_ec_library.h"
#include "tests/support/fake_smbus_clock.h"

#include <benchmark/benchmark.h>

namespace {

// Reads every value one refresh would read, but without calling RefreshBlock. One buffer is reused
// for the three names, since each call overwrites it and 32 slots hold the longest name plus its
// terminator.
void ReadEveryValue(battery::IBattery& pack, std::uint8_t index) {
  wchar_t name[battery::kNameBufferLength];
  benchmark::DoNotOptimize(pack.IsBatteryPresent(index));
  benchmark::DoNotOptimize(pack.IsAcPresent());
  benchmark::DoNotOptimize(pack.GetAcSourceFlag());
  benchmark::DoNotOptimize(pack.IsCharging(index));
  benchmark::DoNotOptimize(pack.GetBatteryMode(index));
  benchmark::DoNotOptimize(pack.GetTemperature(index));
  benchmark::DoNotOptimize(pack.GetVoltage(index));
  benchmark::DoNotOptimize(pack.GetCurrent(index));
  benchmark::DoNotOptimize(pack.GetAverageCurrent(index));
  benchmark::DoNotOptimize(pack.GetMaxError(index));
  benchmark::DoNotOptimize(pack.GetRelativeStateOfCharge(index));
  benchmark::DoNotOptimize(pack.GetAbsoluteStateOfCharge(index));
  benchmark::DoNotOptimize(pack.GetRemainingCapacity(index));
  benchmark::DoNotOptimize(pack.GetFullChargeCapacity(index));
  benchmark::DoNotOptimize(pack.GetRunTimeToEmpty(index));
  benchmark::DoNotOptimize(pack.GetChargingCurrent(index));
  benchmark::DoNotOptimize(pack.GetChargingVoltage(index));
  benchmark::DoNotOptimize(pack.GetBatteryStatus(index));
  benchmark::DoNotOptimize(pack.GetCycleCount(index));
  benchmark::DoNotOptimize(pack.GetDesignCapacity(index));
  benchmark::DoNotOptimize(pack.GetDesignVoltage(index));
  benchmark::DoNotOptimize(pack.GetManufacturerName(index, name));
  benchmark::DoNotOptimize(pack.GetSerialNumber(index));
  benchmark::DoNotOptimize(pack.GetDeviceChemistry(index, name));
  benchmark::DoNotOptimize(pack.GetDeviceName(index, name));
  benchmark::DoNotOptimize(pack.GetSeriesCells(index));
  benchmark::DoNotOptimize(pack.GetParallelCells(index));
  benchmark::DoNotOptimize(pack.GetThrottleCurrentLimit(index));
  benchmark::DoNotOptimize(pack.GetThrottleTemperature(index));
  benchmark::DoNotOptimize(pack.GetVeryLowVoltage(index));
  // Four cells are read in every iteration.
  for (std::uint8_t cell = 0; cell < 4; ++cell)
    benchmark::DoNotOptimize(pack.GetCellVoltage(index, cell));
}

// The totals are divided by the iteration count, so 3400 EC calls over 100 iterations report 34
// per read.
void Report(benchmark::State& state, long calls, std::size_t pauses) {
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["ec_calls_per_read"] = static_cast<double>(calls) / iterations;
  state.counters["pauses_per_read"] = static_cast<double>(pauses) / iterations;
}

void BM_MailboxRead(benchmark::State& state) {
  fake::FakeEcLibrary ec;
  // Every mailbox command gets back a block with 0x07 at offset 24, where results begin.
  ec.firmware = [](std::uint8_t* block) { block[24] = 0x07; };
  // The fake's mailbox memory is reinterpreted as the SMI mailbox type that the implementation
  // drives.
  battery::BatteryGeneFunc pack(reinterpret_cast<hw::SmiMailbox*>(ec.Mailbox()));
  pack.addressTable = battery::kAddressTableA;
  for (auto _ : state) ReadEveryValue(pack, 0);
  // The mailbox path sleeps through no clock, so it reports zero pauses.
  Report(state, ec.calls, 0);
}
BENCHMARK(BM_MailboxRead);

void BM_ThirdWindowRead(benchmark::State& state) {
  fake::FakeEcLibrary ec;
  // Seeds one EC RAM byte before any reads.
  ec.ram[0x0380] = 0x07;
  fake::FakeSmbusClock clock;
  // The fake clock records each requested pause instead of sleeping.
  battery::BatteryFunc3th pack(clock);
  pack.addressTable = battery::kAddressTableA;
  for (auto _ : state) {
    ReadEveryValue(pack, 0);
    // Keep the recorders from growing without bound; this is not what is measured.
    state.PauseTiming();
    // Only the recorders are cleared, not ec.calls or clock.sleeps, so those keep running totals
    // for Report.
    ec.ramReads.clear();
    ec.extCalls.clear();
    state.ResumeTiming();
  }
  Report(state, ec.calls, clock.sleeps.size());
}
BENCHMARK(BM_ThirdWindowRead);

}  // namespace
