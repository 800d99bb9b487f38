#include "monitor/set_range_dialog.h"

#include "interp/number_text.h"
#include "monitor/oscope_ctrl.h"
#include "resources/templates/dialog_templates.h"

namespace monitor {
namespace {

// One spin arrow pair: the static it edits, the other limit of its group, the step and bounds.
struct SpinRule {
  int spinId;
  int valueId;  // the static this spin edits
  int otherId;  // the other limit of the group
  bool editsUpper;
  int step;
  int bound;  // lowest lower limit or highest upper limit
};

constexpr SpinRule kSpinRules[] = {
    {105, 111, 112, false, 10, 0}, {106, 112, 111, true, 10, 100}, {107, 113, 114, false, 5, 0},
    {108, 114, 113, true, 5, 20},  {109, 115, 116, false, 1, -10}, {110, 116, 115, true, 1, 10},
};

// The value statics in the order of Limits.
constexpr int kValueIds[] = {111, 112, 113, 114, 115, 116};

}  // namespace

CSetRange::CSetRange() : gui::TemplateDialog(resources::SetRangeTemplate()) {
  for (const SpinRule& rule : kSpinRules) {
    connect(Spin(rule.spinId), &gui::UpDown::deltaPos, this,
            [this, id = rule.spinId](int delta) { OnDeltaPos(id, delta); });
  }
  connect(Button(1), &QPushButton::clicked, this, [this] { OnOK(); });
  connect(Button(2), &QPushButton::clicked, this, [this] { OnCancel(); });
  ShowLimits(applied_);
}

CSetRange::Limits CSetRange::shownLimits() const {
  Limits limits{};
  for (std::size_t i = 0; i < limits.size(); ++i) {
    limits[i] = interp::ParseDecimalSaturating(Label(kValueIds[i])->text().toStdString());
  }
  return limits;
}

void CSetRange::OnDeltaPos(int spinId, int delta) {
  for (const SpinRule& rule : kSpinRules) {
    if (rule.spinId != spinId) continue;
    const int value = interp::ParseDecimalSaturating(Label(rule.valueId)->text().toStdString());
    const int other = interp::ParseDecimalSaturating(Label(rule.otherId)->text().toStdString());
    const int lower = rule.editsUpper ? other : value;
    const int upper = rule.editsUpper ? value : other;
    int next = value;
    // The limits stay at least one step apart and inside the group's bounds. Compared in 64
    // bits, so no static text can make the sums overflow.
    const long long step = rule.step;
    if (delta == 1) {
      const bool allowed = rule.editsUpper ? upper > lower + step : lower > rule.bound;
      if (allowed) next = value - rule.step;
    } else {
      const bool allowed = rule.editsUpper ? upper < rule.bound : lower + step < upper;
      if (allowed) next = value + rule.step;
    }
    if (next != value) Label(rule.valueId)->setText(QString::number(next));
    return;
  }
}

void CSetRange::OnOK() {
  applied_ = shownLimits();
  if (scope_ != nullptr) {
    scope_->SetLineRange(COScopeCtrl::kTemperature, applied_[0], applied_[1]);
    scope_->SetLineRange(COScopeCtrl::kVoltage, applied_[2] * 1000.0, applied_[3] * 1000.0);
    scope_->SetLineRange(COScopeCtrl::kCurrent, applied_[4] * 1000.0, applied_[5] * 1000.0);
    scope_->InvalidateCtrl(true);
  }
  accept();
}

void CSetRange::reject() {
  ShowLimits(applied_);
  gui::TemplateDialog::reject();
}

void CSetRange::ShowLimits(const Limits& limits) {
  for (std::size_t i = 0; i < limits.size(); ++i) {
    Label(kValueIds[i])->setText(QString::number(limits[i]));
  }
}

}  // namespace monitor
