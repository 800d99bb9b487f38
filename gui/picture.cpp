/*
 * A QLabel that scales its pixmap to its own size and, with notify set, reports left-button clicks
 * and double clicks.
 */
#include "gui/picture.h"

#include "gui/artwork.h"

#include <QMouseEvent>

namespace gui {

Picture::Picture(QWidget* parent) : QLabel(parent) { setScaledContents(true); }

void Picture::SetImage(const QPixmap& image) {
  setPixmap(image);
  // Dividing by the pixel ratio gives device-independent size, e.g. 64×64 at ratio 2 becomes
  // 32×32.
  if (!image.isNull()) resize(image.size() / image.devicePixelRatio());
}

void Picture::SetBitmap(int bitmapId, QSize size) {
  bitmapId_ = bitmapId;
  SetImage(LoadBitmap(bitmapId, size));
}

void Picture::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  // A release outside the picture, after dragging away, is not a click.
  if (notify_ && event->button() == Qt::LeftButton &&
      rect().contains(event->position().toPoint())) {
    emit clicked();
  }
}

void Picture::mouseDoubleClickEvent(QMouseEvent* event) {
  QLabel::mouseDoubleClickEvent(event);
  if (notify_ && event->button() == Qt::LeftButton) emit doubleClicked();
}

}  // namespace gui
