/*
 * Every BatteryRecord method takes mutex_ for its own body and works on info_ in place, so a
 * snapshot, a publish and a panel request never interleave. Publish() lifts the panel-owned fields
 * out, overwrites the record with the worker's copy and puts them back. The throttle methods turn
 * milliamps into battery words and hand each changed word to the worker once.
 */
#include "interp/battery_record.h"

#include "interp/health_verdict.h"

namespace interp {
namespace {

constexpr std::uint32_t kThrottleLimit = 65535;

// The fields Publish() never takes from the worker's copy.
struct PanelOwned {
  std::uint16_t throttleOnCurrent;
  std::uint16_t throttleOffCurrent;
  std::uint16_t throttleOnWritten;
  std::uint16_t throttleOffWritten;
  std::uint16_t throttleOnShown;
  std::uint16_t throttleOffShown;
  SharedHealthTable healthTable;
  std::optional<BatteryHealthItem> healthEntry;
  bool healthCheckEnabled;
  int index;

  // The table and the matched row are moved rather than copied, because info_ is overwritten right
  // after this.
  static PanelOwned TakeFrom(BatteryInfo& info) {
    return {info.throttleOnCurrent,      info.throttleOffCurrent,
            info.throttleOnWritten,      info.throttleOffWritten,
            info.throttleOnShown,        info.throttleOffShown,
            std::move(info.healthTable), std::move(info.healthEntry),
            info.healthCheckEnabled,     info.index};
  }

  // Callable only on an rvalue, because it moves the table and the row out of this object.
  void RestoreInto(BatteryInfo& info) && {
    info.throttleOnCurrent = throttleOnCurrent;
    info.throttleOffCurrent = throttleOffCurrent;
    info.throttleOnWritten = throttleOnWritten;
    info.throttleOffWritten = throttleOffWritten;
    info.throttleOnShown = throttleOnShown;
    info.throttleOffShown = throttleOffShown;
    info.healthTable = std::move(healthTable);
    info.healthEntry = std::move(healthEntry);
    info.healthCheckEnabled = healthCheckEnabled;
    info.index = index;
  }
};

// For example, 2000 mA gives word 63535 and shown 2000, and 0 mA gives word 65535 and shown 0,
// which ThrottleWordAsShown also shows as 0. On refusal both outputs stay untouched.
bool Request(std::uint32_t milliamps, std::uint16_t& word, std::uint16_t& shown) {
  if (milliamps >= kThrottleLimit) return false;
  word = static_cast<std::uint16_t>(kThrottleLimit - milliamps);
  shown = static_cast<std::uint16_t>(milliamps);
  return true;
}

}  // namespace

BatteryInfo BatteryRecord::Snapshot() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return info_;
}

void BatteryRecord::Publish(BatteryInfo refreshed) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Taken before the assignment; after it, the record's panel values would already be replaced by
  // the worker's older ones.
  PanelOwned kept = PanelOwned::TakeFrom(info_);
  info_ = std::move(refreshed);
  std::move(kept).RestoreInto(info_);
}

void BatteryRecord::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  ResetBatteryInfo(info_);
}

void BatteryRecord::MarkUnreadable(std::string reason) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Reset comes first because ResetBatteryInfo marks every reading absent, which would overwrite
  // an unreadable mark made before it.
  ResetBatteryInfo(info_);
  info_.states.MarkUnreadable(std::move(reason));
}

BatteryRecord::ThrottleWrites BatteryRecord::TakeThrottleWrites() {
  std::lock_guard<std::mutex> lock(mutex_);
  ThrottleWrites writes;
  // For example, requested 63535 with written 65535 hands out on = 63535 and sets written to
  // 63535, so the next call returns nothing for on.
  if (info_.throttleOnWritten != info_.throttleOnCurrent) {
    info_.throttleOnWritten = info_.throttleOnCurrent;
    writes.on = info_.throttleOnCurrent;
  }
  if (info_.throttleOffWritten != info_.throttleOffCurrent) {
    info_.throttleOffWritten = info_.throttleOffCurrent;
    writes.off = info_.throttleOffCurrent;
  }
  return writes;
}

void BatteryRecord::InitThrottleSetPoints(std::uint16_t onWord, std::uint16_t offWord) {
  std::lock_guard<std::mutex> lock(mutex_);
  info_.throttleOnCurrent = info_.throttleOnWritten = onWord;
  info_.throttleOffCurrent = info_.throttleOffWritten = offWord;
  info_.throttleOnShown = ThrottleWordAsShown(onWord);
  info_.throttleOffShown = ThrottleWordAsShown(offWord);
}

bool BatteryRecord::RequestThrottleOn(std::uint32_t milliamps) {
  std::lock_guard<std::mutex> lock(mutex_);
  return Request(milliamps, info_.throttleOnCurrent, info_.throttleOnShown);
}

bool BatteryRecord::RequestThrottleOff(std::uint32_t milliamps) {
  std::lock_guard<std::mutex> lock(mutex_);
  return Request(milliamps, info_.throttleOffCurrent, info_.throttleOffShown);
}

void BatteryRecord::SetHealthCheckEnabled(bool enabled) {
  std::lock_guard<std::mutex> lock(mutex_);
  info_.healthCheckEnabled = enabled;
}

void BatteryRecord::SetHealthTable(SharedHealthTable table) {
  std::lock_guard<std::mutex> lock(mutex_);
  info_.healthTable = std::move(table);
}

int BatteryRecord::HealthVerdict() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Not const, because GetHealthVerdict stores the matched row in info_.healthEntry and later
  // calls then skip the table scan.
  return GetHealthVerdict(info_);
}

std::wstring BatteryRecord::HealthText() {
  std::lock_guard<std::mutex> lock(mutex_);
  return GetHealthText(info_);
}

std::int32_t BatteryRecord::HealthThreshold() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // A const method cannot store the row, so each call made without a cached row scans the table
  // again.
  return info_.healthEntry ? info_.healthEntry->threshold : MatchHealthItem(info_).threshold;
}

}  // namespace interp
