/*
 * Tests SaveReport with the prompts recorder standing in for the save dialog and the message box.
 * Each test gets a fresh temporary folder that is passed as the folder where the name is proposed.
 * A test primes the recorder's next save answer (a path, or nullopt to cancel), calls Save, then
 * checks the recorded prompts and messages and the bytes written. kPowerWiz and kPowerWizBytes fix
 * the Power Wiz section that ends every report: 12000 × 1500 / 1000 = 18000 mW, and 3000 × 60 /
 * 1500 = 120, × 95 / 100 = 114 min.
 */
#include "app/report_saving.h"

#include "gui/prompt_recorder.h"
#include "gui/prompts.h"

#include <gtest/gtest.h>
#include <QWidget>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace app {
namespace {

namespace fs = std::filesystem;

// Only month, day, hour and minute are set, all else zero; the month is 1-based here and stored
// 0-based. At(3, 15, 9, 30) appears in names as 03150930.
std::tm At(int month, int day, int hour, int minute) {
  std::tm t{};
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  return t;
}

// S3 discharging at 12 V / -1.5 A, D3 at 11.9 V / -0.2 A, 3000 mAh left in battery 1.
constexpr formats::PowerWizData kPowerWiz{12000, -1500, 11900, -200, 3000};

// Each line starts with CR LF and nothing follows the last figure; D3 is 11900 × 200 / 1000 = 2380
// mW, and 3000 × 60 / 200 = 900, × 95 / 100 = 855 min.
constexpr char kPowerWizBytes[] =
    "\r\n\r\n[ Power Wiz ] "
    "\r\n(S3) "
    "\r\nVoltage : 12000 mV"
    "\r\nCurrent : -1500 mA"
    "\r\nWatt : 18000 mW"
    "\r\nRun Time ToEmpty : 114 min"
    "\r\n\r\n(D3) "
    "\r\nVoltage : 11900 mV"
    "\r\nCurrent : -200 mA"
    "\r\nWatt : 2380 mW"
    "\r\nRun Time To Empty : 855 min";

// A private save folder and the prompts recorder in place of the real dialogs.
class ReportSavingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "packwatch-save-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern then holds the created folder; null
    // means no folder and stops SetUp.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing during TearDown.
    fs::remove_all(folder_, ignored);
  }

  static std::string ReadFile(const fs::path& path) {
    // Binary mode so CR LF reaches the comparisons unchanged.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool FolderIsEmpty() const { return fs::is_empty(folder_); }
  QString InFolder(const std::string& name) const {
    return QString::fromStdString((folder_ / name).string());
  }

  void Save(const interp::BatteryInfo& first, const interp::BatteryInfo& second,
            const std::tm& time, QWidget* owner = nullptr) {
    // folder_ is passed as the save folder, so the proposed name and any written file land in the
    // test's own folder.
    SaveReport(owner, first, second, kPowerWiz, time, folder_);
  }

  fs::path folder_;
  gui::PromptRecorder recorder_;
  // Declared after recorder_, so it is built after the recorder and destroyed before it.
  gui::ScopedPrompts scoped_{recorder_};
  // Fresh infos for indexes 1 and 2, which report as not attached until present is set.
  interp::BatteryInfo battery1_{1};
  interp::BatteryInfo battery2_{2};
};

TEST_F(ReportSavingTest, DialogProposesBatteryOneNameAndTimeInTheSaveFolder) {
  struct Case {
    const wchar_t* manufacturerName;
    std::uint16_t serialNumber;
    std::tm time;
    const char* proposedName;
  };
  // The name is Battery_, then battery 1's manufacturer name, its serial as four uppercase hex
  // digits, then MMDDhhmm. In the third case U+0085, U+009F, U+0080, '/' and U+0007 each become
  // '_', giving A_B____C, and serial 1 gives 0001.
  const Case cases[] = {
      {L"NA", 0, At(3, 15, 9, 30), "Battery_NA0000_03150930.log"},  // battery 1 absent
      {L"NV1207F5cE", 0x0A1B, At(12, 31, 23, 59), "Battery_NV1207F5cE0A1B_12312359.log"},
      // C0, C1 and a separator cannot stand in a file name.
      {L"A\u0085B\u009F\u0080/\u0007C", 1, At(1, 2, 3, 4), "Battery_A_B____C0001_01020304.log"},
  };
  QWidget mainWindow;
  for (const Case& c : cases) {
    // Cleared so that each case sees only its own dialog.
    recorder_.Clear();
    battery1_.manufacturerName = c.manufacturerName;
    battery1_.serialNumber = c.serialNumber;
    battery2_.manufacturerName = L"OTHER";  // never part of the name
    Save(battery1_, battery2_, c.time, &mainWindow);
    const auto prompts = recorder_.prompts();
    ASSERT_EQ(prompts.size(), 1u) << c.proposedName;
    const gui::PromptRecorder::Prompt& dialog = prompts[0];
    EXPECT_EQ(dialog.kind, gui::PromptRecorder::Prompt::Kind::kSaveFile);
    EXPECT_EQ(dialog.text, InFolder(c.proposedName));
    EXPECT_EQ(dialog.caption, ".log(*.log)");  // the filter
    EXPECT_TRUE(dialog.defaultExtension.isEmpty());
    EXPECT_EQ(dialog.owner, nullptr);  // the dialog has no owner, unlike the error box
  }
  EXPECT_TRUE(FolderIsEmpty());  // every dialog was cancelled
}

TEST_F(ReportSavingTest, WritesBothBatteriesAndThePowerWizSectionToTheChosenPath) {
  const QString chosen = InFolder("chosen.log");
  // Both batteries are still absent here, so each block is the single Attach : No line.
  recorder_.AnswerNextSave(chosen);
  Save(battery1_, battery2_, At(3, 15, 9, 30));
  EXPECT_TRUE(recorder_.messages().empty());
  EXPECT_EQ(
      ReadFile(folder_ / "chosen.log"),
      std::string("[ Battery 1 Attach : No ]\r\n\r\n[ Battery 2 Attach : No ]") + kPowerWizBytes);

  // A present battery 1: its block first, then battery 2's, whatever the view; the same name
  // again replaces the file.
  battery1_.present = true;
  battery1_.manufacturerName = L"NV1207F5cE";
  battery1_.serialNumber = 0x0A1B;
  recorder_.AnswerNextSave(chosen);
  // Same path as before; the checks below show the old content is gone.
  Save(battery1_, battery2_, At(3, 15, 9, 30));
  const std::string bytes = ReadFile(folder_ / "chosen.log");
  EXPECT_TRUE(
      bytes.starts_with("[ Battery 1 Attach : Yes ]\r\n\r\nManufacture Name : NV1207F5cE\r\n"));
  // Battery 2's block follows a blank line and runs straight into the Power Wiz section.
  EXPECT_NE(bytes.find("\r\n\r\n[ Battery 2 Attach : No ]" + std::string(kPowerWizBytes)),
            std::string::npos);
  EXPECT_TRUE(bytes.ends_with(kPowerWizBytes));      // no line end at the very end
  EXPECT_EQ(bytes.find("\n\n"), std::string::npos);  // every line end is CR LF
  EXPECT_EQ(bytes.find("Battery 1 Attach : No"), std::string::npos);
}

TEST_F(ReportSavingTest, CancelWritesNothing) {
  // A nullopt answer cancels the dialog, which is still recorded as a prompt.
  recorder_.AnswerNextSave(std::nullopt);
  Save(battery1_, battery2_, At(3, 15, 9, 30));
  EXPECT_EQ(recorder_.prompts().size(), 1u);
  EXPECT_TRUE(recorder_.messages().empty());
  EXPECT_TRUE(FolderIsEmpty());
}

TEST_F(ReportSavingTest, AFileThatCannotBeCreatedIsReportedInABoxOfTheOwner) {
  QWidget owner;
  // The parent folder does not exist, so creating the file fails with ENOENT. The box carries the
  // path and that error's text, is owned by the widget passed in, and has the caption Packwatch.
  const QString path = InFolder("no-such-folder/report.log");
  recorder_.AnswerNextSave(path);
  Save(battery1_, battery2_, At(3, 15, 9, 30), &owner);
  const auto messages = recorder_.messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].owner, &owner);
  EXPECT_EQ(messages[0].caption, "Packwatch");
  EXPECT_TRUE(messages[0].text.contains(path)) << messages[0].text.toStdString();
  EXPECT_TRUE(messages[0].text.contains(QString::fromLocal8Bit(std::strerror(ENOENT))))
      << messages[0].text.toStdString();
  EXPECT_TRUE(FolderIsEmpty());
}

}  // namespace
}  // namespace app
