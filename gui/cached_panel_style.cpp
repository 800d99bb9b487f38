/*
 * Draws line-edit panels through a pixmap cache and passes every other primitive to the proxied
 * style. Instance creates one style parented to the application. drawPrimitive renders a missing
 * panel once, offscreen at the origin, and then copies it to the option's position.
 */
#include "gui/cached_panel_style.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QStyleOption>

namespace gui {

CachedPanelStyle* CachedPanelStyle::Instance() {
  // QPointer becomes null if the application deletes the style, so a later call creates a fresh
  // one.
  static QPointer<CachedPanelStyle> instance;
  if (instance == nullptr) {
    instance = new CachedPanelStyle;
    instance->setParent(qApp);
  }
  return instance;
}

void CachedPanelStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                     QPainter* painter, const QWidget* widget) const {
  const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
  // An edit inside a combo or spin box is drawn by its owner's control: not cached.
  const QWidget* owner = widget != nullptr ? widget->parentWidget() : nullptr;
  const bool embedded = qobject_cast<const QComboBox*>(owner) != nullptr ||
                        qobject_cast<const QAbstractSpinBox*>(owner) != nullptr;
  // Rotated or scaled painters fall through, because a copied pixmap can only stand in for a pure
  // translation.
  if (element != PE_PanelLineEdit || frame == nullptr || embedded || option->rect.isEmpty() ||
      painter->transform().type() > QTransform::TxTranslate) {
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    return;
  }
  // The ratio sizes the pixmap in device pixels, e.g. a 100×20 rect at ratio 2.0 gives a 200×40
  // pixmap.
  const qreal ratio = painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1.0;
  const PanelKey key{option->rect.width(),
                     option->rect.height(),
                     static_cast<unsigned>(option->state),
                     frame->lineWidth,
                     option->palette.color(QPalette::Base).rgba(),
                     option->palette.color(QPalette::Window).rgba(),
                     option->palette.color(QPalette::Highlight).rgba(),
                     static_cast<int>(option->direction),
                     ratio};
  auto found = panels_.find(key);
  if (found == panels_.end()) {
    constexpr std::size_t kMostPanels = 256;
    // Reaching 256 entries empties the whole cache rather than evicting one entry.
    if (panels_.size() >= kMostPanels) panels_.clear();
    QPixmap panel(option->rect.size() * ratio);
    panel.setDevicePixelRatio(ratio);
    panel.fill(Qt::transparent);
    QStyleOptionFrame local = *frame;
    // The panel is drawn at the pixmap's origin; the real offset is applied by drawPixmap below.
    local.rect = QRect(QPoint(0, 0), option->rect.size());
    QPainter pixmapPainter(&panel);
    QProxyStyle::drawPrimitive(element, &local, &pixmapPainter, widget);
    pixmapPainter.end();
    found = panels_.emplace(key, std::move(panel)).first;
  }
  painter->drawPixmap(option->rect.topLeft(), found->second);
}

}  // namespace gui
