// CBat: the panel of one battery slot, built from template 142 inside a frame of the main
// window. It shows its record and never reads the battery itself: the refresh worker fills the
// record and then has Refresh run here. The throttle set-points typed in it go into the record,
// and the worker writes them to the EC on its next refresh.
#pragma once

#include "gui/template_dialog.h"
#include "gui/tool_tips.h"
#include "interp/battery_record.h"

#include <QColor>
#include <QString>

#include <cstdint>

namespace app {

class CBat : public gui::TemplateDialog {
  Q_OBJECT

 public:
  // Builds the panel as a child of `frame` and runs OnInitDialog.
  explicit CBat(QWidget* frame);

  void SetRecord(interp::BatteryRecord* record);  // not owned
  void SetCycleCountReadable(const bool* flag);   // not owned; null reads as false

  // Redraws every field from the record (the worker's refresh notification lands here).
  virtual void Refresh();
  // The AC picture 1044 shows: 0 until a refresh gave it one.
  int acBitmap() const { return acBitmap_; }
  // The caption of group box 1019 ("Battry %d").
  virtual void SetTitle(const QString& title);

  // Once, after the set-points were read into the record: each throttle edit shows its word in
  // decimal, 65535 as "0".
  void ShowThrottleSetPoints();
  // Enables and shows the controls by the battery's presence and the readable cycle count.
  void ApplyPresence();
  // The record's verdict text, for the main window's status bar.
  QString HealthText();
  // Set, or Enter in a throttle edit: both edits become set-point requests of the record.
  void OnSetThrottle();

  // The primary screen's area relative to 1680 x 1050; pictures are scaled by it.
  float pictureScale = 1.0f;

  // The colour the Life Cap value is drawn in for a health verdict (-1, 0 FAIL, 1 PASS).
  static QColor LifeCapColour(int verdict);

 protected:
  bool PreTranslateKey(QKeyEvent* event, QWidget* target) override;
  // A panel is never closed by Enter or Escape.
  void OnOK() override {}
  void OnCancel() override {}
  bool eventFilter(QObject* watched, QEvent* event) override;

  void OnInitDialog();
  void OnManufactureInfo();  // 1045
  void OnChemistryInfo();    // 1048
  void OnModeInfo();         // 1046
  void OnStatusInfo();       // 1047
  void OnLifeCapInfo();      // 1049

 private:
  bool CycleCountReadable() const;
  void ApplyPresence(bool present);
  // Gives 1044 the picture of the AC source, 35 x pictureScale pixels square.
  void ShowAcPicture(std::uint8_t acSourceFlag);
  // Runs the health verdict and colours the Life Cap value by it.
  void DrawLifeCap();
  // A battery of the host's kernel: "NA", greyed, for every value it did not give or could not
  // be read; no maker's pop-ups, no set-points.
  void ShowHostStates(const interp::BatteryInfo& info);
  void Message(const QString& text, const QString& caption);

  interp::BatteryRecord* record_ = nullptr;
  const bool* cycleCountReadable_ = nullptr;
  gui::ToolTipControl* toolTip_;  // a child of the panel
  int acBitmap_ = 0;              // the AC picture 1044 shows now, 0 while it shows the template's
};

}  // namespace app
