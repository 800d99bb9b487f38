/*
 * Shows one battery's record in a dialog built from template 142 and turns the user's clicks and
 * key presses into requests on that record. The constructor builds the controls and runs
 * OnInitDialog once, which sets up tool tips, scales the pictures to the screen, colours the
 * labels and connects the buttons and pictures. The owner then hands over the record with
 * SetRecord and a cycle-count flag with SetCycleCountReadable. Each Refresh takes one snapshot and
 * redraws presence, pictures, values, identity texts, host-machine states and the life-capacity
 * colour, in that order. Handlers that read the record return at once while none is set.
 */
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

// Controls of template 142, by what they show.
constexpr int kFullChargeCapEdit = 1009;
constexpr int kBatteryGroup = 1019;  // the group box around the panel, "Battry %d"
constexpr int kRsocBar = 1020;
constexpr int kManufacturerNameText = 1021;
constexpr int kRsocEdit = 1022;
constexpr int kRemainCapEdit = 1023;
constexpr int kVoltageEdit = 1024;
constexpr int kCurrentEdit = 1025;
constexpr int kTemperatureEdit = 1026;
constexpr int kModeEdit = 1027;
constexpr int kStatusEdit = 1029;
constexpr int kChargingVoltageEdit = 1030;
constexpr int kChargingCurrentEdit = 1031;
constexpr int kPackConfigEdit = 1032;
constexpr int kVeryLowVoltageEdit = 1033;
constexpr int kThrottleOnEdit = 1034;
constexpr int kThrottleOffEdit = 1035;
constexpr int kCell1Edit = 1036;
constexpr int kCell2Edit = 1037;
constexpr int kCell3Edit = 1038;
constexpr int kCell4Edit = 1039;
constexpr int kSetThrottleButton = 1040;
constexpr int kChargingPicture = 1043;
constexpr int kAcPicture = 1044;
constexpr int kManufacturerInfoPicture = 1045;
constexpr int kModeInfoPicture = 1046;
constexpr int kStatusInfoPicture = 1047;
constexpr int kChemistryInfoPicture = 1048;
constexpr int kLifeCapInfoPicture = 1049;
constexpr int kRunTimeToEmptyEdit = 1050;
constexpr int kDesignCapEdit = 1051;
constexpr int kLifeCapEdit = 1052;
constexpr int kMaxDischargeTempEdit = 1053;
constexpr int kMaxDischargeCurrentEdit = 1054;
constexpr int kAsocEdit = 1055;
constexpr int kAverageCurrentEdit = 1056;
constexpr int kMaxErrorEdit = 1057;
constexpr int kDesignVoltageEdit = 1058;
constexpr int kCycleCountEdit = 1059;
constexpr int kDeviceChemistryLabel = 1060;
constexpr int kDeviceChemistryText = 1061;
constexpr int kDeviceNameLabel = 1062;
constexpr int kDeviceNameText = 1063;
constexpr int kSerialNumberLabel = 1068;
constexpr int kSerialNumberText = 1069;
constexpr int kMaxDischargeCurrentLabel = 1064;
constexpr int kMaxDischargeTempLabel = 1065;
constexpr int kVeryLowVoltageLabel = 1070;
constexpr int kTemperatureLabel = 1071;
constexpr int kCurrentLabel = 1072;
constexpr int kVoltageLabel = 1073;

constexpr int kAcAdapterBitmap = 144;
constexpr int kUsbBitmap = 152;
constexpr int kAcPictureSide = 35;  // pixels on a 1680 x 1050 screen
// The picture scale is the square root of the screen's area over this one. On 1920 x 1080 that is
// sqrt(2073600 / 1764000) ≈ 1.084, so the 35-pixel AC picture becomes 37 pixels.
constexpr double kReferenceScreenArea = 1680.0 * 1050.0;
// Shown when RequestThrottleOn or RequestThrottleOff refuses a parsed value.
const QString kValueOverText = QStringLiteral("Value Over 65535 !!");

// Controls that follow the battery's presence, and those that also need the cycle count
// readable. The life-capacity picture and the chemistry and device-name texts are in neither:
// they stay as they are.
constexpr int kEnabledWhenPresent[] = {
    kBatteryGroup,      kManufacturerNameText, kSerialNumberLabel,    kRsocBar,
    kRsocEdit,          kRemainCapEdit,        kFullChargeCapEdit,    kDesignCapEdit,
    kLifeCapEdit,       kVoltageEdit,          kCurrentEdit,          kTemperatureEdit,
    kModeEdit,          kStatusEdit,           kChargingVoltageEdit,  kChargingCurrentEdit,
    kPackConfigEdit,    kVeryLowVoltageEdit,   kThrottleOnEdit,       kThrottleOffEdit,
    kSetThrottleButton, kRunTimeToEmptyEdit,   kMaxDischargeTempEdit, kMaxDischargeCurrentEdit,
    kAsocEdit,          kAverageCurrentEdit,   kMaxErrorEdit,         kDesignVoltageEdit};
// These are hidden rather than greyed while no battery is present.
constexpr int kVisibleWhenPresent[] = {kSerialNumberText, kManufacturerInfoPicture,
                                       kModeInfoPicture, kStatusInfoPicture};
// These need a present battery and a readable cycle count (see ApplyPresence).
constexpr int kEnabledWhenReadable[] = {kCycleCountEdit, kCell1Edit, kCell2Edit,
                                        kCell3Edit,      kCell4Edit, kDeviceChemistryLabel,
                                        kDeviceNameLabel};
constexpr int kVisibleWhenReadable[] = {kChemistryInfoPicture};

// The fields a battery read over I2C cannot supply.
constexpr int kIdentityFields[] = {kManufacturerNameText,
                                   kDeviceChemistryText,
                                   kDeviceNameText,
                                   kSerialNumberText,
                                   kModeEdit,
                                   kPackConfigEdit,
                                   kMaxDischargeTempEdit,
                                   kMaxDischargeCurrentEdit,
                                   kDesignVoltageEdit,
                                   kMaxErrorEdit,
                                   kVeryLowVoltageEdit,
                                   kCell1Edit,
                                   kCell2Edit,
                                   kCell3Edit,
                                   kCell4Edit};

// The controls of the values a host's kernel may or may not give.
struct FieldControl {
  // The value whose state the host reports.
  interp::BatteryField field;
  // The control that shows it.
  int id;
};
// Only ShowHostStates reads this table, and only on a host machine. A field whose state is not OK
// gets a greyed "NA".
constexpr FieldControl kFieldControls[] = {
    {interp::BatteryField::kRelativeStateOfCharge, kRsocEdit},
    {interp::BatteryField::kRemainingCapacity, kRemainCapEdit},
    {interp::BatteryField::kFullChargeCapacity, kFullChargeCapEdit},
    {interp::BatteryField::kDesignCapacity, kDesignCapEdit},
    {interp::BatteryField::kLifeCapacity, kLifeCapEdit},
    {interp::BatteryField::kVoltage, kVoltageEdit},
    {interp::BatteryField::kCurrent, kCurrentEdit},
    {interp::BatteryField::kAverageCurrent, kAverageCurrentEdit},
    {interp::BatteryField::kTemperature, kTemperatureEdit},
    {interp::BatteryField::kBatteryStatus, kStatusEdit},
    {interp::BatteryField::kRunTimeToEmpty, kRunTimeToEmptyEdit},
    {interp::BatteryField::kAbsoluteStateOfCharge, kAsocEdit},
    {interp::BatteryField::kCycleCount, kCycleCountEdit},
    {interp::BatteryField::kChargingVoltage, kChargingVoltageEdit},
    {interp::BatteryField::kChargingCurrent, kChargingCurrentEdit},
    {interp::BatteryField::kManufacturerName, kManufacturerNameText},
    {interp::BatteryField::kDeviceChemistry, kDeviceChemistryText},
    {interp::BatteryField::kDeviceName, kDeviceNameText},
    {interp::BatteryField::kSerialNumber, kSerialNumberText},
    {interp::BatteryField::kBatteryMode, kModeEdit},
    {interp::BatteryField::kPackConfig, kPackConfigEdit},
    {interp::BatteryField::kThrottleTemperature, kMaxDischargeTempEdit},
    {interp::BatteryField::kThrottleCurrentLimit, kMaxDischargeCurrentEdit},
    {interp::BatteryField::kDesignVoltage, kDesignVoltageEdit},
    {interp::BatteryField::kMaxError, kMaxErrorEdit},
    {interp::BatteryField::kVeryLowVoltage, kVeryLowVoltageEdit},
    {interp::BatteryField::kCellVoltage1, kCell1Edit},
    {interp::BatteryField::kCellVoltage2, kCell2Edit},
    {interp::BatteryField::kCellVoltage3, kCell3Edit},
    {interp::BatteryField::kCellVoltage4, kCell4Edit},
};
// The maker's pop-ups (identification characters, chemistry, status and mode words) and the
// throttle set-points, which another maker's pack and the kernel do not have.
constexpr int kMakerOnlyPictures[] = {kManufacturerInfoPicture, kChemistryInfoPicture,
                                      kModeInfoPicture, kStatusInfoPicture};
// All three are disabled on a host machine.
constexpr int kSetPointControls[] = {kThrottleOnEdit, kThrottleOffEdit, kSetThrottleButton};

// Converts the wide text the interp functions return into a QString.
QString Text(const std::wstring& text) { return QString::fromStdWString(text); }
// Base-10 text of a signed value, through interp::FormatNumber.
QString Decimal(std::int32_t value) { return Text(interp::FormatNumber(value, 10)); }

// Text colour of a label or edit while it is enabled; disabled controls keep the style's grey.
void SetTextColour(QWidget* control, QPalette::ColorRole role, const QColor& colour) {
  // A missing control is skipped, so callers may pass Control(id) unchecked.
  if (control == nullptr) return;
  QPalette palette = control->palette();
  // Refresh and every paint of the life-capacity edit call this, so nothing is reset when both
  // colours already match. Only the Active and Inactive groups change, and the Disabled group
  // keeps the grey.
  if (palette.color(QPalette::Active, role) == colour &&
      palette.color(QPalette::Inactive, role) == colour) {
    return;
  }
  palette.setColor(QPalette::Active, role, colour);
  palette.setColor(QPalette::Inactive, role, colour);
  control->setPalette(palette);
}

}  // namespace

// OnInitDialog runs inside the constructor, so the controls are wired and scaled before the owner
// can call SetRecord or Refresh.
CBat::CBat(QWidget* frame)
    : gui::TemplateDialog(resources::BatteryPanelTemplate(), frame),
      toolTip_(new gui::ToolTipControl(this)) {
  OnInitDialog();
}

void CBat::OnInitDialog() {
  // The same 0..100 range that Refresh clamps the relative charge to.
  Progress(kRsocBar)->setRange(0, 100);

  toolTip_->Activate(true);
  toolTip_->SetTipTextColor(QColor(0, 0, 255));
  toolTip_->SetDelayTime(300);
  const struct {
    int id;
    const char* text;
  } tips[] = {
      {kManufacturerInfoPicture, "Click To Show Manufacture Name Infomation"},
      {kChemistryInfoPicture, "Click To Show Device Chemistry Infomation"},
      {kStatusInfoPicture, "Click To Show Status"},
      {kModeInfoPicture, "Click To Show Mode"},
      {kChargingPicture, "Chargeing"},
      {kAcPicture, "AC In"},
      {kMaxDischargeCurrentLabel,
       "Byte7: Battery Max Discharging Current Threshold for CPU Throttling"},
      {kMaxDischargeTempLabel, "Byte8: Battery Over Temperature for CPU Throttling in Discharging"},
      {kVeryLowVoltageLabel, "Byte9: Battery Very Low Threshold"},
  };
  // Each tip is attached to the control found by its id.
  for (const auto& tip : tips) toolTip_->AddTool(Control(tip.id), QString::fromUtf8(tip.text));

  const QSize screen = gui::ScreenSize();
  // Example: 1280 x 800 gives sqrt(1024000 / 1764000) ≈ 0.762, so every picture shrinks to about
  // three quarters.
  pictureScale = static_cast<float>(
      std::sqrt(static_cast<double>(screen.width()) * screen.height() / kReferenceScreenArea));
  // Ids 1043 to 1049 are consecutive: charging, AC, the four maker pop-ups and the life-capacity
  // picture. An id with no picture control is skipped.
  for (int id = kChargingPicture; id <= kLifeCapInfoPicture; ++id) {
    gui::Picture* picture = PictureControl(id);
    if (picture == nullptr) continue;
    const QSize scaled(static_cast<int>(static_cast<float>(picture->width()) * pictureScale),
                       static_cast<int>(static_cast<float>(picture->height()) * pictureScale));
    // Rendered afresh at the new size rather than stretched.
    picture->SetBitmap(picture->bitmapId(), scaled);
  }

  // The temperature, current and voltage labels get their own colours. The identity texts are blue
  // and the relative charge is green.
  SetTextColour(Control(kTemperatureLabel), QPalette::WindowText, QColor(255, 0, 0));
  SetTextColour(Control(kCurrentLabel), QPalette::WindowText, QColor(248, 177, 11));
  SetTextColour(Control(kVoltageLabel), QPalette::WindowText, QColor(198, 0, 99));
  for (int id : {kManufacturerNameText, kDeviceChemistryText, kDeviceNameText, kSerialNumberText}) {
    SetTextColour(Control(id), QPalette::WindowText, QColor(0, 0, 255));
  }
  SetTextColour(Control(kRsocEdit), QPalette::WindowText, QColor(0, 128, 0));

  // A click on the button or on one of the five pictures runs its handler below.
  connect(Button(kSetThrottleButton), &QPushButton::clicked, this, &CBat::OnSetThrottle);
  connect(PictureControl(kManufacturerInfoPicture), &gui::Picture::clicked, this,
          &CBat::OnManufactureInfo);
  connect(PictureControl(kChemistryInfoPicture), &gui::Picture::clicked, this,
          &CBat::OnChemistryInfo);
  connect(PictureControl(kModeInfoPicture), &gui::Picture::clicked, this, &CBat::OnModeInfo);
  connect(PictureControl(kStatusInfoPicture), &gui::Picture::clicked, this, &CBat::OnStatusInfo);
  connect(PictureControl(kLifeCapInfoPicture), &gui::Picture::clicked, this, &CBat::OnLifeCapInfo);
}

// The pointer is only stored. Every method that reads the record checks it for null first.
void CBat::SetRecord(interp::BatteryRecord* record) { record_ = record; }

// The flag is read through the pointer at each ApplyPresence, so a later change takes effect on
// the next refresh.
void CBat::SetCycleCountReadable(const bool* flag) { cycleCountReadable_ = flag; }

// With no flag set, the cycle count counts as unreadable.
bool CBat::CycleCountReadable() const {
  return cycleCountReadable_ != nullptr && *cycleCountReadable_;
}

void CBat::SetTitle(const QString& title) { GroupBox(kBatteryGroup)->setTitle(title); }

// Shows both set-points from a fresh snapshot, converted by ThrottleWordAsShown.
void CBat::ShowThrottleSetPoints() {
  if (record_ == nullptr) return;
  const interp::BatteryInfo info = record_->Snapshot();
  Edit(kThrottleOnEdit)->setText(Decimal(interp::ThrottleWordAsShown(info.throttleOnCurrent)));
  Edit(kThrottleOffEdit)->setText(Decimal(interp::ThrottleWordAsShown(info.throttleOffCurrent)));
}

// Reads only the presence bit, under the record's lock. Without a record the panel is shown as
// absent.
void CBat::ApplyPresence() {
  const bool present = record_ != nullptr && record_->WithLock([](const interp::BatteryInfo& info) {
    return info.present;
  });
  ApplyPresence(present);
}

// "readable" implies "present". The record's health check is switched on or off with the readable
// controls.
void CBat::ApplyPresence(bool present) {
  const bool readable = present && CycleCountReadable();
  for (int id : kEnabledWhenPresent) Control(id)->setEnabled(present);
  for (int id : kVisibleWhenPresent) Control(id)->setVisible(present);
  for (int id : kEnabledWhenReadable) Control(id)->setEnabled(readable);
  for (int id : kVisibleWhenReadable) Control(id)->setVisible(readable);
  if (record_ != nullptr) record_->SetHealthCheckEnabled(readable);
}

// A non-zero flag selects the USB picture, zero the AC-adapter one. The side is 35 pixels times
// the screen scale.
void CBat::ShowAcPicture(std::uint8_t acSourceFlag) {
  const int bitmap = acSourceFlag != 0 ? kUsbBitmap : kAcAdapterBitmap;
  const int side = static_cast<int>(static_cast<float>(kAcPictureSide) * pictureScale);
  gui::Picture* picture = PictureControl(kAcPicture);
  // The same picture at the same size is not rendered again on every tick.
  if (bitmap == acBitmap_ && picture->size() == QSize(side, side)) return;
  // The bitmap is remembered so the next call can skip an unchanged picture.
  picture->SetBitmap(bitmap, QSize(side, side));
  acBitmap_ = bitmap;
}

void CBat::Refresh() {
  if (record_ == nullptr) return;
  // One copy for the whole redraw, so every field comes from the same refresh.
  const interp::BatteryInfo info = record_->Snapshot();
  // Presence is applied first because it enables controls. ShowHostStates runs later and disables
  // some of them again. In the opposite order, ApplyPresence would re-enable the set-point
  // controls.
  ApplyPresence(info.present);

  // Without a battery the AC picture keeps what it showed last.
  if (info.present) {
    if (info.acPresent) ShowAcPicture(info.acSourceFlag);
    Control(kAcPicture)->setVisible(info.acPresent);
  }
  Control(kChargingPicture)->setVisible(info.charging);

  // The bar is clamped, so 120 shows a full bar and -5 an empty one. The edit below still shows
  // the raw number.
  Progress(kRsocBar)->setValue(std::clamp<int>(info.relativeStateOfCharge, 0, 100));
  SetText(kRsocEdit, Decimal(info.relativeStateOfCharge));
  SetText(kRemainCapEdit, Decimal(info.remainingCapacity));
  SetText(kFullChargeCapEdit, Decimal(info.fullChargeCapacity));
  SetText(kDesignCapEdit, Decimal(info.designCapacity));
  SetText(kLifeCapEdit, Decimal(info.lifeCapacity));
  SetText(kVoltageEdit, Decimal(info.voltage));
  SetText(kCurrentEdit, Decimal(info.current));
  SetText(kAverageCurrentEdit, Decimal(info.averageCurrent));
  // Temperature and the very-low voltage are shown as fixed-point text with two decimals.
  SetText(kTemperatureEdit, Text(interp::FormatFixed2(info.temperature)));
  SetText(kStatusEdit, Text(interp::FormatWord(info.batteryStatus)));
  SetText(kRunTimeToEmptyEdit, Decimal(info.runTimeToEmpty));
  SetText(kAsocEdit, Decimal(info.absoluteStateOfCharge));
  SetText(kCycleCountEdit, Decimal(info.cycleCount));
  SetText(kChargingVoltageEdit, Decimal(info.chargingVoltage));
  SetText(kChargingCurrentEdit, Decimal(info.chargingCurrent));

  // Without identity data, all fifteen identity controls show "NA" instead of stale text.
  if (info.identityUnavailable) {
    for (int id : kIdentityFields) SetText(id, QStringLiteral("NA"));
  } else {
    SetText(kManufacturerNameText, Text(info.manufacturerName));
    SetText(kDeviceChemistryText, Text(info.deviceChemistry));
    SetText(kDeviceNameText, Text(info.deviceName));
    SetText(kSerialNumberText, Text(interp::SerialNumberText(info)));
    SetText(kModeEdit, Text(interp::FormatWord(info.batteryMode)));
    SetText(kPackConfigEdit, Text(info.packConfigText));
    SetText(kMaxDischargeTempEdit, Decimal(info.throttleTemperature));
    SetText(kMaxDischargeCurrentEdit, Decimal(info.throttleCurrentLimit));
    SetText(kDesignVoltageEdit, Decimal(info.designVoltage));
    SetText(kMaxErrorEdit, Decimal(info.maxError));
    SetText(kVeryLowVoltageEdit, Text(interp::FormatFixed2(info.veryLowVoltage)));
    // Relies on the four cell edits having consecutive ids, 1036 to 1039.
    for (int cell = 0; cell < 4; ++cell)
      SetText(kCell1Edit + cell, Decimal(info.cellVoltage[cell]));
  }
  // Runs after the identity texts are written, so its "NA" replaces any value for a field the host
  // does not report.
  if (info.hostMachine) ShowHostStates(info);
  // The life-capacity colour is re-evaluated on every refresh as well as on every paint.
  DrawLifeCap();
}

// The maker pictures are hidden and the set-points disabled even with no battery. Without a
// battery it stops there and leaves the controls as ApplyPresence set them.
void CBat::ShowHostStates(const interp::BatteryInfo& info) {
  for (int id : kMakerOnlyPictures) Control(id)->setVisible(false);
  for (int id : kSetPointControls) Control(id)->setEnabled(false);
  Edit(kThrottleOnEdit)->setText(QStringLiteral("NA"));
  Edit(kThrottleOffEdit)->setText(QStringLiteral("NA"));
  if (!info.present) return;
  // Greyed "NA": disabled controls show the style's grey.
  for (const FieldControl& control : kFieldControls) {
    // A field whose state is OK keeps the value Refresh just wrote.
    if (info.states.IsOk(control.field)) continue;
    SetText(control.id, QStringLiteral("NA"));
    Control(control.id)->setEnabled(false);
  }
}

// Verdict 0 is red and 1 is blue. Anything else, including the -1 used when no record is set, is
// black.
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
  // Each paint of the life-capacity edit re-applies its colour before the base class handles the
  // event.
  if (event->type() == QEvent::Paint && watched == Control(kLifeCapEdit)) DrawLifeCap();
  return gui::TemplateDialog::eventFilter(watched, event);
}

// Returns an empty string while no record is set.
QString CBat::HealthText() { return record_ != nullptr ? Text(record_->HealthText()) : QString(); }

void CBat::Message(const QString& text, const QString& caption) {
  gui::Prompts().MessageBox(this, text, caption);
}

// Both set-points are parsed and requested in turn. A refusal of the first does not stop the
// second, and each refusal shows its own message.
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

// Returning true swallows the key. Enter always returns true but sets the throttle only from one
// of the two set-point edits. Editing keys pass through, and Tab moves focus between the two
// edits.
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

// If the text builder rejects the snapshot with InvalidArgument, the error dialog is shown instead
// of the message.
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

// Same handling as OnManufactureInfo, for the chemistry text.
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

// The caption carries the status word in the form the status edit shows it.
void CBat::OnStatusInfo() {
  if (record_ == nullptr) return;
  const interp::BatteryInfo info = record_->Snapshot();
  Message(Text(interp::BuildStatusText(info)),
          QStringLiteral("Status - ") + Text(interp::FormatWord(info.batteryStatus)));
}

// The caption carries the mode word in the form the mode edit shows it.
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
  // The threshold goes into the %1 placeholder as a decimal number.
  Message(QStringLiteral("Life Cap = Full Charge Capacity / Design Capacity\n\n") +
              QStringLiteral("The cycle count threshold for this battery is %1").arg(threshold),
          gui::ApplicationName());
}

}  // namespace app
