/*
 * Picks the first health-table row that fits the battery, or the default row if none does. The
 * pack is then judged against that row's cycle threshold and its own life capacity.
 */
#include "interp/health_verdict.h"

namespace interp {
namespace {

bool Matches(const BatteryHealthItem& item, const BatteryInfo& info) {
  // Compares a one-character value with the chemistry's first character; a longer value or an
  // empty chemistry never matches.
  if (item.key == L"chemistry[0]") {
    return item.value.size() == 1 && !info.deviceChemistry.empty() &&
           item.value[0] == info.deviceChemistry[0];
  }
  if (item.key == L"devicename") return item.value == info.deviceName;
  return false;
}

}  // namespace

const BatteryHealthItem& MatchHealthItem(const BatteryInfo& info) {
  for (const BatteryHealthItem& item : info.healthTable) {
    if (Matches(item, info)) return item;
  }
  return DefaultHealthItem();
}

int GetHealthVerdict(BatteryInfo& info) {
  if (!info.healthCheckEnabled || !info.present) return -1;
  // The row stays cached until ResetBatteryInfo, so a later change of name or chemistry does not
  // re-match.
  if (!info.healthEntry) info.healthEntry = MatchHealthItem(info);
  // For example, 120 cycles against threshold 300 with life 65 % gives 0, while life 70 % alone
  // gives 1.
  const bool pass = static_cast<std::int32_t>(info.cycleCount) > info.healthEntry->threshold ||
                    info.lifeCapacity >= 70;
  return pass ? 1 : 0;
}

std::wstring GetHealthText(BatteryInfo& info) {
  if (!info.present) return L"Battery is not attached";
  if (info.acPresent && info.chargingCurrent != 0) return L"Charging Battery";
  switch (GetHealthVerdict(info)) {
    case -1:
      return L"Unsupport";
    case 0:
      return L"FAIL";
    default:
      return L"PASS";
  }
}

}  // namespace interp
