// CWiz: the Power Wiz window. Shows the S3 and D3 voltage, current, power and estimated run time
// from the main window's powerWizData; it reads nothing from the hardware itself.
#pragma once

#include "formats/power_wiz_figures.h"
#include "gui/template_dialog.h"
#include "gui/tool_tips.h"

#include <array>

class QLineEdit;

namespace powerwiz {

inline constexpr char kRunTimeToolTip[] = "Remain Capacity / Current * 60";

// The close box, Esc and Enter only hide the window (the dialog's own handling); it lives until
// the main window destroys it.
class CWiz : public gui::TemplateDialog {
  Q_OBJECT

 public:
  // Template 149 without an owner; hidden until the main window shows it.
  CWiz();

  // The main window's powerWizData; not owned. Null shows nothing new on refresh.
  void SetData(const formats::PowerWizData* powerWizData);

  // Recomputes all eight edits from the data; every tick, whether shown or not.
  void RefreshPowerWiz();

  const gui::ToolTipControl& toolTip() const { return toolTip_; }

 private:
  // Binds the figure edits: S3 118 to 121, D3 123 to 126.
  void DoDataExchange();
  void OnInitDialog();
  static void ShowFigures(const formats::PowerFigures& figures, QLineEdit* const* edits);

  const formats::PowerWizData* data_ = nullptr;
  std::array<QLineEdit*, 4> s3Edits_{};
  std::array<QLineEdit*, 4> d3Edits_{};
  gui::ToolTipControl toolTip_;
};

}  // namespace powerwiz
