// Battery records as the tests of the monitor's log, the exporter and the soak checks need them:
// a present pack with the handful of readings those show, every other field as a new record
// has it.
#pragma once

#include "interp/battery_info.h"

#include <cstdint>

namespace testing_support {

// The readings a monitor log line, a metrics scrape or a soak check looks at. Unnamed ones stay
// as a new record has them (zero).
struct PackReadings {
  std::uint8_t relativeStateOfCharge = 0;
  std::uint16_t voltage = 0;  // mV
  std::int16_t current = 0;   // mA, negative while discharging
  float temperature = 0.0f;   // degrees Celsius
  std::uint16_t remainingCapacity = 0;
  std::uint16_t fullChargeCapacity = 0;
  std::uint16_t chargingVoltage = 0;
  std::uint16_t chargingCurrent = 0;
  std::uint16_t cycleCount = 0;
};

// Battery `index` (1 or 2), present, with `readings`.
inline interp::BatteryInfo PresentPack(int index, const PackReadings& readings) {
  interp::BatteryInfo info(index);
  info.present = true;
  info.relativeStateOfCharge = readings.relativeStateOfCharge;
  info.voltage = readings.voltage;
  info.current = readings.current;
  info.temperature = readings.temperature;
  info.remainingCapacity = readings.remainingCapacity;
  info.fullChargeCapacity = readings.fullChargeCapacity;
  info.chargingVoltage = readings.chargingVoltage;
  info.chargingCurrent = readings.chargingCurrent;
  info.cycleCount = readings.cycleCount;
  return info;
}

}  // namespace testing_support
