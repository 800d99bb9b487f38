#include "app/report_saving.h"

#include "formats/report_file.h"
#include "gui/prompts.h"
#include "interp/battery_report.h"
#include "os/folders.h"

#include <QFile>
#include <QString>

#include <string>

namespace app {

void SaveReport(QWidget* owner, const interp::BatteryInfo& battery1,
                const interp::BatteryInfo& battery2, const formats::PowerWizData& powerWiz,
                const std::tm& localTime) {
  SaveReport(owner, battery1, battery2, powerWiz, localTime, os::DefaultSaveFolder());
}

void SaveReport(QWidget* owner, const interp::BatteryInfo& battery1,
                const interp::BatteryInfo& battery2, const formats::PowerWizData& powerWiz,
                const std::tm& localTime, const std::filesystem::path& saveFolder) {
  const std::filesystem::path proposed = formats::ProposedReportPath(
      battery1.manufacturerName, battery1.serialNumber, localTime, saveFolder);
  // The proposed path is UTF-8 bytes (file_text.h); the dialog hands back a Qt path.
  const std::optional<QString> chosen =
      gui::Prompts().SaveFileName(nullptr, QString::fromStdString(proposed.string()),
                                  QString::fromLatin1(kReportFilter), QString());
  if (!chosen.has_value() || chosen->isEmpty()) return;

  // The report builder runs the health verdict, which may cache its row: work on copies so the
  // caller's records stay as they are.
  interp::BatteryInfo first = battery1;
  interp::BatteryInfo second = battery2;
  const std::filesystem::path path(QFile::encodeName(*chosen).toStdString());
  const std::error_code error = formats::WriteReport(path, interp::BuildBatteryReport(first),
                                                     interp::BuildBatteryReport(second), powerWiz);
  if (error) {
    gui::Prompts().MessageBox(owner,
                              QStringLiteral("Cannot write the file \"%1\".\n%2")
                                  .arg(*chosen, QString::fromLocal8Bit(error.message())),
                              gui::ApplicationName());
  }
}

}  // namespace app
