// The "Save LOG" click: the proposed report name, the save-file dialog and the report file.
#pragma once

#include "formats/power_wiz_figures.h"
#include "interp/battery_info.h"

#include <ctime>
#include <filesystem>

class QWidget;

namespace app {

// The save dialog's one filter: shown as ".log(*.log)", pattern "*.log".
inline constexpr char kReportFilter[] = ".log(*.log)";

// Proposes "Battery_<name><serial>_<MMDDhhmm>.log" from battery 1 and `localTime` inside the
// default save folder, runs the save-file dialog (no owner, no default extension) and writes the
// report to the path the user confirms. A cancelled dialog writes nothing. A file that cannot be
// created or written is reported in a box owned by `owner`, naming the path and the system's
// error text.
void SaveReport(QWidget* owner, const interp::BatteryInfo& battery1,
                const interp::BatteryInfo& battery2, const formats::PowerWizData& powerWiz,
                const std::tm& localTime);

// The same with the proposed name inside `saveFolder` instead of the default save folder.
void SaveReport(QWidget* owner, const interp::BatteryInfo& battery1,
                const interp::BatteryInfo& battery2, const formats::PowerWizData& powerWiz,
                const std::tm& localTime, const std::filesystem::path& saveFolder);

}  // namespace app
