#include "app/battery_panel.h"

#include "gui/picture.h"
#include "gui/prompts.h"
#include "gui/screen.h"
#include "interp/information_texts.h"
#include "interp/invalid_argument.h"
#include "interp/number_text.h"
#include "interp/status_mode_texts.h"
#include "resources/templates/dialog_templates.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPalette>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>

namespace app {

namespace {

constexpr int kThrottleOnEdit = 1034;
constexpr int kThrottleOffEdit = 1035;
constexpr int kLifeCapEdit = 1052;
constexpr int kAcPicture = 1044;
constexpr int kChargingPicture = 1043;
constexpr int kAcAdapterBitmap = 144;
constexpr int kUsbBitmap = 152;
constexpr int kAcPictureSide = 35;  // pixels on a 1680 x 1050 screen
constexpr double kReferenceScreenArea = 1680.0 * 1050.0;
const QString kValueOverText = QStringLiteral("Value Over 65535 !!");

// Controls that follow the battery's presence, and those that also need the cycle count
// readable. 1049, 1061 and 1063 are in neither: they stay as they are.
constexpr int kEnabledWhenPresent[] = {1019, 1021, 1068, 1020, 1022, 1023, 1009, 1051, 1052, 1024,
                                       1025, 1026, 1027, 1029, 1030, 1031, 1032, 1033, 1034, 1035,
                                       1040, 1050, 1053, 1054, 1055, 1056, 1057, 1058};
constexpr int kVisibleWhenPresent[] = {1069, 1045, 1046, 1047};
constexpr int kEnabledWhenReadable[] = {1059, 1036, 1037, 1038, 1039, 1060, 1062};
constexpr int kVisibleWhenReadable[] = {1048};

// The fields a battery read over I2C cannot supply.
constexpr int kIdentityFields[] = {1021, 1061, 1063, 1069, 1027, 1032, 1053, 1054,
                                   1058, 1057, 1033, 1036, 1037, 1038, 1039};

// The controls of the values a host's kernel may or may not give.
struct FieldControl {
  interp::BatteryField field;
  int id;
};
constexpr FieldControl kFieldControls[] = {
    {interp::BatteryField::kRelativeStateOfCharge, 1022},
    {interp::BatteryField::kRemainingCapacity, 1023},
    {interp::BatteryField::kFullChargeCapacity, 1009},
    {interp::BatteryField::kDesignCapacity, 1051},
    {interp::BatteryField::kLifeCapacity, kLifeCapEdit},
    {interp::BatteryField::kVoltage, 1024},
    {interp::BatteryField::kCurrent, 1025},
    {interp::BatteryField::kAverageCurrent, 1056},
    {interp::BatteryField::kTemperature, 1026},
    {interp::BatteryField::kBatteryStatus, 1029},
    {interp::BatteryField::kRunTimeToEmpty, 1050},
    {interp::BatteryField::kAbsoluteStateOfCharge, 1055},
    {interp::BatteryField::kCycleCount, 1059},
    {interp::BatteryField::kChargingVoltage, 1030},
    {interp::BatteryField::kChargingCurrent, 1031},
    {interp::BatteryField::kManufacturerName, 1021},
    {interp::BatteryField::kDeviceChemistry, 1061},
    {interp::BatteryField::kDeviceName, 1063},
    {interp::BatteryField::kSerialNumber, 1069},
    {interp::BatteryField::kBatteryMode, 1027},
    {interp::BatteryField::kPackConfig, 1032},
    {interp::BatteryField::kThrottleTemperature, 1053},
    {interp::BatteryField::kThrottleCurrentLimit, 1054},
    {interp::BatteryField::kDesignVoltage, 1058},
    {interp::BatteryField::kMaxError, 1057},
    {interp::BatteryField::kVeryLowVoltage, 1033},
    {interp::BatteryField::kCellVoltage1, 1036},
    {interp::BatteryField::kCellVoltage2, 1037},
    {interp::BatteryField::kCellVoltage3, 1038},
    {interp::BatteryField::kCellVoltage4, 1039},
};
// The maker's pop-ups (identification characters, chemistry, status and mode words) and the
// throttle set-points, which another maker's pack and the kernel do not have.
constexpr int kMakerOnlyPictures[] = {1045, 1048, 1046, 1047};
constexpr int kSetPointControls[] = {1034, 1035, 1040};

QString Text(const std::wstring& text) { return QString::fromStdWString(text); }
QString Decimal(std::int32_t value) { return Text(interp::FormatNumber(value, 10)); }

// Text colour of a label or edit while it is enabled; disabled controls keep the style's grey.
void SetTextColour(QWidget* control, QPalette::ColorRole role, const QColor& colour) {
  if (control == nullptr) return;
  QPalette palette = control->palette();
  if (palette.color(QPalette::Active, role) == colour &&
      palette.color(QPalette::Inactive, role) == colour) {
    return;
  }
  palette.setColor(QPalette::Active, role, colour);
  palette.setColor(QPalette::Inactive, role, colour);
  control->setPalette(palette);
}

}  // namespace

CBat::CBat(QWidget* frame)
    : gui::TemplateDialog(resources::BatteryPanelTemplate(), frame),
      toolTip_(new gui::ToolTipControl(this)) {
  OnInitDialog();
}

void CBat::OnInitDialog() {
  Progress(1020)->setRange(0, 100);

  toolTip_->Activate(true);
  toolTip_->SetTipTextColor(QColor(0, 0, 255));
  toolTip_->SetDelayTime(300);
  const struct {
    int id;
    const char* text;
  } tips[] = {
      {1045, "Click To Show Manufacture Name Infomation"},
      {1048, "Click To Show Device Chemistry Infomation"},
      {1047, "Click To Show Status"},
      {1046, "Click To Show Mode"},
      {1043, "Chargeing"},
      {1044, "AC In"},
      {1064, "Byte7: Battery Max Discharging Current Threshold for CPU Throttling"},
      {1065, "Byte8: Battery Over Temperature for CPU Throttling in Discharging"},
      {1070, "Byte9: Battery Very Low Threshold"},
  };
  for (const auto& tip : tips) toolTip_->AddTool(Control(tip.id), QString::fromUtf8(tip.text));

  const QSize screen = gui::ScreenSize();
  pictureScale = static_cast<float>(
      std::sqrt(static_cast<double>(screen.width()) * screen.height() / kReferenceScreenArea));
  for (int id = 1043; id <= 1049; ++id) {
    gui::Picture* picture = PictureControl(id);
    if (picture == nullptr) continue;
    const QSize scaled(static_cast<int>(static_cast<float>(picture->width()) * pictureScale),
                       static_cast<int>(static_cast<float>(picture->height()) * pictureScale));
    // Rendered afresh at the new size rather than stretched.
    picture->SetBitmap(picture->bitmapId(), scaled);
  }

  SetTextColour(Control(1071), QPalette::WindowText, QColor(255, 0, 0));
  SetTextColour(Control(1072), QPalette::WindowText, QColor(248, 177, 11));
  SetTextColour(Control(1073), QPalette::WindowText, QColor(198, 0, 99));
  for (int id : {1021, 1061, 1063, 1069}) {
    SetTextColour(Control(id), QPalette::WindowText, QColor(0, 0, 255));
  }
  SetTextColour(Control(1022), QPalette::WindowText, QColor(0, 128, 0));

  connect(Button(1040), &QPushButton::clicked, this, &CBat::OnSetThrottle);
  connect(PictureControl(1045), &gui::Picture::clicked, this, &CBat::OnManufactureInfo);
  connect(PictureControl(1048), &gui::Picture::clicked, this, &CBat::OnChemistryInfo);
  connect(PictureControl(1046), &gui::Picture::clicked, this, &CBat::OnModeInfo);
  connect(PictureControl(1047), &gui::Picture::clicked, this, &CBat::OnStatusInfo);
  connect(PictureControl(1049), &gui::Picture::clicked, this, &CBat::OnLifeCapInfo);
}

void CBat::SetRecord(interp::BatteryRecord* record) { record_ = record; }

void CBat::SetCycleCountReadable(const bool* flag) { cycleCountReadable_ = flag; }

bool CBat::CycleCountReadable() const {
  return cycleCountReadable_ != nullptr && *cycleCountReadable_;
}

void CBat::SetTitle(const QString& title) { GroupBox(1019)->setTitle(title); }

void CBat::ShowThrottleSetPoints() {
  if (record_ == nullptr) return;
  const interp::BatteryInfo info = record_->Snapshot();
  Edit(kThrottleOnEdit)->setText(Decimal(interp::ThrottleWordAsShown(info.throttleOnCurrent)));
  Edit(kThrottleOffEdit)->setText(Decimal(interp::ThrottleWordAsShown(info.throttleOffCurrent)));
}

void CBat::ApplyPresence() {
  const bool present = record_ != nullptr && record_->WithLock([](const interp::BatteryInfo& info) {
    return info.present;
  });
  ApplyPresence(present);
}

void CBat::ApplyPresence(bool present) {
  const bool readable = present && CycleCountReadable();
  for (int id : kEnabledWhenPresent) Control(id)->setEnabled(present);
  for (int id : kVisibleWhenPresent) Control(id)->setVisible(present);
  for (int id : kEnabledWhenReadable) Control(id)->setEnabled(readable);
  for (int id : kVisibleWhenReadable) Control(id)->setVisible(readable);
  if (record_ != nullptr) record_->SetHealthCheckEnabled(readable);
}

void CBat::ShowAcPicture(std::uint8_t acSourceFlag) {
  const int bitmap = acSourceFlag != 0 ? kUsbBitmap : kAcAdapterBitmap;
  const int side = static_cast<int>(static_cast<float>(kAcPictureSide) * pictureScale);
  gui::Picture* picture = PictureControl(kAcPicture);
  // The same picture at the same size is not rendered again on every tick.
  if (bitmap == acBitmap_ && picture->size() == QSize(side, side)) return;
  picture->SetBitmap(bitmap, QSize(side, side));
  acBitmap_ = bitmap;
}

void CBat::Refresh() {
  if (record_ == nullptr) return;
  // One copy for the whole redraw, so every field comes from the same refresh.
  const interp::BatteryInfo info = record_->Snapshot();
  ApplyPresence(info.present);

  // Without a battery the AC picture keeps what it showed last.
  if (info.present) {
    if (info.acPresent) ShowAcPicture(info.acSourceFlag);
    Control(kAcPicture)->setVisible(info.acPresent);
  }
  Control(kChargingPicture)->setVisible(info.charging);

  Progress(1020)->setValue(std::clamp<int>(info.relativeStateOfCharge, 0, 100));
  SetText(1022, Decimal(info.relativeStateOfCharge));
  SetText(1023, Decimal(info.remainingCapacity));
  SetText(1009, Decimal(info.fullChargeCapacity));
  SetText(1051, Decimal(info.designCapacity));
  SetText(kLifeCapEdit, Decimal(info.lifeCapacity));
  SetText(1024, Decimal(info.voltage));
  SetText(1025, Decimal(info.current));
  SetText(1056, Decimal(info.averageCurrent));
  SetText(1026, Text(interp::FormatFixed2(info.temperature)));
  SetText(1029, Text(interp::FormatWord(info.batteryStatus)));
  SetText(1050, Decimal(info.runTimeToEmpty));
  SetText(1055, Decimal(info.absoluteStateOfCharge));
  SetText(1059, Decimal(info.cycleCount));
  SetText(1030, Decimal(info.chargingVoltage));
  SetText(1031, Decimal(info.chargingCurrent));

  if (info.identityUnavailable) {
    for (int id : kIdentityFields) SetText(id, QStringLiteral("NA"));
  } else {
    SetText(1021, Text(info.manufacturerName));
    SetText(1061, Text(info.deviceChemistry));
    SetText(1063, Text(info.deviceName));
    SetText(1069, Text(interp::FormatNumber(info.serialNumber, 16, "%04X")));
    SetText(1027, Text(interp::FormatWord(info.batteryMode)));
    SetText(1032, Text(info.packConfigText));
    SetText(1053, Decimal(info.throttleTemperature));
    SetText(1054, Decimal(info.throttleCurrentLimit));
    SetText(1058, Decimal(info.designVoltage));
    SetText(1057, Decimal(info.maxError));
    SetText(1033, Text(interp::FormatFixed2(info.veryLowVoltage)));
    for (int cell = 0; cell < 4; ++cell) SetText(1036 + cell, Decimal(info.cellVoltage[cell]));
  }
  if (info.hostMachine) ShowHostStates(info);
  DrawLifeCap();
}

void CBat::ShowHostStates(const interp::BatteryInfo& info) {
  for (int id : kMakerOnlyPictures) Control(id)->setVisible(false);
  for (int id : kSetPointControls) Control(id)->setEnabled(false);
  Edit(kThrottleOnEdit)->setText(QStringLiteral("NA"));
  Edit(kThrottleOffEdit)->setText(QStringLiteral("NA"));
  if (!info.present) return;
  // Greyed "NA": disabled controls show the style's grey.
  for (const FieldControl& control : kFieldControls) {
    if (info.states.IsOk(control.field)) continue;
    SetText(control.id, QStringLiteral("NA"));
    Control(control.id)->setEnabled(false);
  }
}

QColor CBat::LifeCapColour(int verdict) {
  switch (verdict) {
    case 0:
      return QColor(255, 0, 0);
    case 1:
      return QColor(0, 0, 255);
    default:
      return QColor(0, 0, 0);
  }
}

void CBat::DrawLifeCap() {
  // The verdict runs on every draw; its first run with the check enabled matches the health row.
  const int verdict = record_ != nullptr ? record_->HealthVerdict() : -1;
  SetTextColour(Control(kLifeCapEdit), QPalette::Text, LifeCapColour(verdict));
}

bool CBat::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Paint && watched == Control(kLifeCapEdit)) DrawLifeCap();
  return gui::TemplateDialog::eventFilter(watched, event);
}

QString CBat::HealthText() { return record_ != nullptr ? Text(record_->HealthText()) : QString(); }

void CBat::Message(const QString& text, const QString& caption) {
  gui::Prompts().MessageBox(this, text, caption);
}

void CBat::OnSetThrottle() {
  if (record_ == nullptr) return;
  // Unsigned and saturating: a negative or huge number is out of range, never wrapped.
  const std::uint32_t on =
      interp::ParseUnsignedDecimalSaturating(Edit(kThrottleOnEdit)->text().toStdWString());
  if (!record_->RequestThrottleOn(on)) Message(kValueOverText, gui::ApplicationName());
  const std::uint32_t off =
      interp::ParseUnsignedDecimalSaturating(Edit(kThrottleOffEdit)->text().toStdWString());
  if (!record_->RequestThrottleOff(off)) Message(kValueOverText, gui::ApplicationName());
}

bool CBat::PreTranslateKey(QKeyEvent* event, QWidget* target) {
  QLineEdit* const onEdit = Edit(kThrottleOnEdit);
  QLineEdit* const offEdit = Edit(kThrottleOffEdit);
  const int key = event->key();
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    if (target == onEdit || target == offEdit) OnSetThrottle();
    return true;
  }
  if (gui::IsEditingKey(key)) return false;
  if (gui::IsTabKey(key)) {
    gui::AlternateFocus(target, onEdit, offEdit);
    return true;
  }
  // Only the digits of the main keyboard get through.
  return !(key >= Qt::Key_0 && key <= Qt::Key_9 && (event->modifiers() & Qt::KeypadModifier) == 0);
}

void CBat::OnManufactureInfo() {
  if (record_ == nullptr) return;
  const interp::BatteryInfo info = record_->Snapshot();
  try {
    const QString text = Text(interp::BuildIdentificationText(info));
    Message(text, QStringLiteral("Manufacture Name - ") + Text(info.manufacturerName));
  } catch (const interp::InvalidArgument&) {
    gui::ShowInvalidArgumentError(this);
  }
}

void CBat::OnChemistryInfo() {
  if (record_ == nullptr) return;
  const interp::BatteryInfo info = record_->Snapshot();
  try {
    const QString text = Text(interp::BuildChemistryText(info));
    Message(text, QStringLiteral("Device Chemistry - ") + Text(info.deviceChemistry));
  } catch (const interp::InvalidArgument&) {
    gui::ShowInvalidArgumentError(this);
  }
}

void CBat::OnStatusInfo() {
  if (record_ == nullptr) return;
  const interp::BatteryInfo info = record_->Snapshot();
  Message(Text(interp::BuildStatusText(info)),
          QStringLiteral("Status - ") + Text(interp::FormatWord(info.batteryStatus)));
}

void CBat::OnModeInfo() {
  if (record_ == nullptr) return;
  const interp::BatteryInfo info = record_->Snapshot();
  Message(Text(interp::BuildModeText(info)),
          QStringLiteral("Mode - ") + Text(interp::FormatWord(info.batteryMode)));
}

void CBat::OnLifeCapInfo() {
  if (record_ == nullptr) return;
  // Before a health row was matched the threshold comes from a lookup that caches nothing.
  const std::int32_t threshold = record_->HealthThreshold();
  Message(QStringLiteral("Life Cap = Full Charge Capacity / Design Capacity\n\n") +
              QStringLiteral("The cycle count threshold for this battery is %1").arg(threshold),
          gui::ApplicationName());
}

}  // namespace app
