// The application's style with the frame of an edit drawn once per size and state and then
// copied: the frame is an antialiased rounded rectangle, and rasterising it again for every
// changed value was most of what a refreshed edit cost. Everything else passes to the style.
#pragma once

#include <QPixmap>
#include <QProxyStyle>

#include <map>
#include <tuple>

namespace gui {

class CachedPanelStyle final : public QProxyStyle {
 public:
  // The one instance, owned by the application; edits of template windows use it.
  static CachedPanelStyle* Instance();

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;

 private:
  CachedPanelStyle() = default;

  // Size, state, line width, the colours a panel is drawn in (base, window and highlight of the
  // option's colour group), direction and pixel ratio. Keyed by colours, not by the palette's
  // identity: a control whose text colour changes gets a new palette but draws the same panel.
  // A window has a handful of edit sizes, so the cache stays small; it is emptied should it
  // ever grow.
  using PanelKey = std::tuple<int, int, unsigned, int, QRgb, QRgb, QRgb, int, qreal>;
  mutable std::map<PanelKey, QPixmap> panels_;
};

}  // namespace gui
