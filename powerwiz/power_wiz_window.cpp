/*
 * The constructor builds the window from its template, binds the eight figure edits and sets up
 * the run-time tool tip. RefreshPowerWiz computes the figures from the shared data and writes each
 * one in base ten to its edit.
 */
#include "powerwiz/power_wiz_window.h"

#include "interp/number_text.h"
#include "resources/templates/dialog_templates.h"

#include <QLineEdit>

namespace powerwiz {

CWiz::CWiz() : gui::TemplateDialog(resources::PowerWizTemplate()), toolTip_(this) {
  // Closing this window must never end the program, even when it is the last one shown.
  setAttribute(Qt::WA_QuitOnClose, false);
  // Binding comes first, because ShowFigures writes through these pointers.
  DoDataExchange();
  OnInitDialog();
}

void CWiz::DoDataExchange() {
  for (int row = 0; row < 4; ++row) {
    s3Edits_[row] = Edit(118 + row);
    d3Edits_[row] = Edit(123 + row);
  }
}

void CWiz::OnInitDialog() {
  toolTip_.Activate(true);
  toolTip_.SetTipTextColor(QColor(0, 0, 255));
  toolTip_.SetDelayTime(300);
  const QString tip = QString::fromLatin1(kRunTimeToolTip);
  // Labels 122 and 117 share one tip text.
  toolTip_.AddTool(Label(122), tip);
  toolTip_.AddTool(Label(117), tip);
}

void CWiz::SetData(const formats::PowerWizData* powerWizData) { data_ = powerWizData; }

void CWiz::RefreshPowerWiz() {
  if (data_ == nullptr) return;
  const formats::PowerWizFigures figures = formats::ComputePowerWizFigures(*data_);
  ShowFigures(figures.s3, s3Edits_.data());
  ShowFigures(figures.d3, d3Edits_.data());
}

void CWiz::ShowFigures(const formats::PowerFigures& figures, QLineEdit* const* edits) {
  // The order fixes the rows: voltage goes to edits 118 and 123, and run time goes to 121 and 126.
  const std::int32_t values[4] = {figures.voltage, figures.current, figures.watt, figures.runTime};
  for (int row = 0; row < 4; ++row) {
    gui::ShowText(edits[row], QString::fromStdWString(interp::FormatNumber(values[row], 10)));
  }
}

}  // namespace powerwiz
