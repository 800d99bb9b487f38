#include "gui/dialog_units.h"

#include <QFontMetrics>
#include <QString>

#include <cstdint>

namespace gui {

QFont DialogFont(const char* face, int points) {
  QString name = QString::fromUtf8(face);
  if (name == "MS Shell Dlg" || name == "MS Shell Dlg 2" || name == "Arial") {
    name = "Liberation Sans";
  }
  QFont font(name);
  font.setPointSize(points);
  font.setStyleHint(QFont::SansSerif);
  return font;
}

DialogUnits::DialogUnits(const QFont& font) {
  QFontMetrics metrics(font);
  // The average width over the 52 letters, rounded as the dialog manager rounds it.
  const int letters = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  baseX_ = (letters / 26 + 1) / 2;
  baseY_ = metrics.height();
}

namespace {
int MulDiv(int value, int numerator, int denominator) {
  const std::int64_t product = static_cast<std::int64_t>(value) * numerator;
  const std::int64_t half = denominator / 2;
  return static_cast<int>(product >= 0 ? (product + half) / denominator
                                       : (product - half) / denominator);
}
}  // namespace

int DialogUnits::ToPixelsX(int units) const { return MulDiv(units, baseX_, 4); }
int DialogUnits::ToPixelsY(int units) const { return MulDiv(units, baseY_, 8); }

QRect DialogUnits::ToPixels(int x, int y, int width, int height) const {
  // Position and size are mapped independently, as the dialog manager places controls.
  return QRect(ToPixelsX(x), ToPixelsY(y), ToPixelsX(width), ToPixelsY(height));
}

}  // namespace gui
