// Renders the Power Wiz window fed from a default-profile virtual notebook to
// <folder>/screenshots/power-wiz.png and saves the report of the same tick to
// <folder>/example-report.log, through the Save LOG path. Not a test: run by hand for review.
//   power_wiz_screenshots <folder>
#include "tests/powerwiz_window/live_power_wiz.h"

#include "app/report_saving.h"
#include "gui/prompt_recorder.h"
#include "vnb/machine/profiles.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QTest>

#include <ctime>
#include <filesystem>

namespace powerwiz_test {
namespace {

std::filesystem::path& OutputFolder() {
  static std::filesystem::path folder;
  return folder;
}

TEST_F(LivePowerWizTest, RenderWindowAndSaveReport) {
  ASSERT_NO_FATAL_FAILURE(Start(vnb::ProfileAt(vnb::kDefaultProfile).name));
  ASSERT_NO_FATAL_FAILURE(Tick());
  // The default profile's EC records its S3/D3 drain as positive words, which read as charging
  // (run time 0); write discharging readings so that the picture shows every figure.
  WriteEcWord(vnb::ec::kS3Voltage, 12150);
  WriteEcWord(vnb::ec::kS3Voltage + 2, static_cast<std::uint16_t>(-38));
  WriteEcWord(vnb::ec::kS3Voltage + 4, 12100);
  WriteEcWord(vnb::ec::kS3Voltage + 6, static_cast<std::uint16_t>(-6));
  ASSERT_NO_FATAL_FAILURE(Tick());

  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  const std::filesystem::path shots = OutputFolder() / "screenshots";
  std::filesystem::create_directories(shots);
  EXPECT_TRUE(window_->grab().save(QString::fromStdString((shots / "power-wiz.png").string())));

  gui::PromptRecorder recorder;
  gui::ScopedPrompts scoped(recorder);
  const std::filesystem::path report = OutputFolder() / "example-report.log";
  recorder.AnswerNextSave(QString::fromStdString(report.string()));
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  app::SaveReport(nullptr, session_->Snapshot(0), session_->Snapshot(1), session_->powerWizData(),
                  local);
  EXPECT_TRUE(recorder.messages().empty());
  EXPECT_TRUE(std::filesystem::exists(report));
  for (const auto& prompt : recorder.prompts()) {
    std::printf("proposed: %s\n", prompt.text.toUtf8().constData());
  }
}

}  // namespace
}  // namespace powerwiz_test

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  QApplication::setApplicationName("Packwatch");
  ::testing::InitGoogleTest(&argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: power_wiz_screenshots <folder>\n");
    return 2;
  }
  // Absolute now: the fixture works in a folder of its own.
  powerwiz_test::OutputFolder() = std::filesystem::absolute(argv[1]);
  return RUN_ALL_TESTS();
}
