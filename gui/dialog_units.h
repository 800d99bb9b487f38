// Dialog units to pixels, as dialog templates are measured: x = units × average character
// width / 4, y = units × character height / 8, both from the template font.
#pragma once

#include <QFont>
#include <QRect>

namespace gui {

// "MS Shell Dlg" and "Arial" are drawn with Liberation Sans (metric-compatible with Arial).
QFont DialogFont(const char* face, int points);

class DialogUnits {
 public:
  explicit DialogUnits(const QFont& font);
  DialogUnits(int averageCharWidth, int charHeight)
      : baseX_(averageCharWidth), baseY_(charHeight) {}

  int baseX() const { return baseX_; }
  int baseY() const { return baseY_; }
  // Rounded to the nearest pixel, halves away from zero.
  int ToPixelsX(int units) const;
  int ToPixelsY(int units) const;
  QRect ToPixels(int x, int y, int width, int height) const;

 private:
  int baseX_;
  int baseY_;
};

}  // namespace gui
