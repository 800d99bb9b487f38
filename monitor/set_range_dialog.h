// CSetRange: the lower and upper limits of the chart's temperature, voltage and current lines,
// changed in fixed steps inside fixed bounds with spin arrows and applied with OK.
#pragma once

#include "gui/template_dialog.h"

#include <array>

namespace monitor {

class COScopeCtrl;

class CSetRange : public gui::TemplateDialog {
 public:
  // The limits in the order temperature lower, upper (degrees Celsius), voltage lower, upper
  // (volts), current lower, upper (amperes).
  using Limits = std::array<int, 6>;
  static constexpr Limits kInitialLimits = {0, 50, 0, 20, -2, 3};

  // Template 148, topmost, no owner, created hidden.
  CSetRange();

  // Not owned; set by the monitor after creation.
  void SetScope(COScopeCtrl* scope) { scope_ = scope; }

  // The limits last applied with OK.
  const Limits& appliedLimits() const { return applied_; }
  // The limits as the value statics show them now (being edited).
  Limits shownLimits() const;

  // A spin's position change: +1 (down arrow) steps its value down, anything else up.
  void OnDeltaPos(int spinId, int delta);

  // OK reads the statics into the applied limits, hands them to the chart (volts and amperes as
  // mV and mA) and hides; Cancel (also the close box) shows the applied limits again and hides.
  void OnOK() override;
  void reject() override;

 private:
  void ShowLimits(const Limits& limits);

  COScopeCtrl* scope_ = nullptr;
  Limits applied_ = kInitialLimits;
};

}  // namespace monitor
