/*
 * Renders the numbered SVG resources into transparent pixmaps: HasBitmap only checks that the
 * resource exists, while LoadBitmap parses it and paints it at the requested size.
 */
#include "gui/artwork.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

namespace gui {

namespace {
QString BitmapPath(int bitmapId) { return QStringLiteral(":/bitmap/%1.svg").arg(bitmapId); }
}  // namespace

bool HasBitmap(int bitmapId) { return QFile::exists(BitmapPath(bitmapId)); }

QPixmap LoadBitmap(int bitmapId, QSize size) {
  // An empty size yields a null pixmap before any file is read.
  if (size.isEmpty()) return {};
  QSvgRenderer renderer(BitmapPath(bitmapId));
  if (!renderer.isValid()) return {};
  QPixmap pixmap(size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
  return pixmap;
}

}  // namespace gui
