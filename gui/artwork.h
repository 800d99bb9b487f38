// The program's pictures, by bitmap id: our own SVG artwork compiled in as Qt resources
// ":/bitmap/<id>.svg", rendered at the size a window asks for.
#pragma once

#include <QPixmap>
#include <QSize>

namespace gui {

// The artwork of `bitmapId` rendered into a transparent pixmap of `size`; a null pixmap when
// there is no such picture.
QPixmap LoadBitmap(int bitmapId, QSize size);
bool HasBitmap(int bitmapId);

}  // namespace gui
