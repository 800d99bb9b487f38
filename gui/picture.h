// A static picture that shows a bitmap and, when its template asks for it, reports clicks.
#pragma once

#include <QLabel>
#include <QPixmap>

namespace gui {

class Picture : public QLabel {
  Q_OBJECT

 public:
  explicit Picture(QWidget* parent = nullptr);

  // Shows `image` and takes its size, as a bitmap static does; the previous image is released.
  void SetImage(const QPixmap& image);
  // Loads bitmap `bitmapId` (our artwork) rendered at `size` and shows it.
  void SetBitmap(int bitmapId, QSize size);
  int bitmapId() const { return bitmapId_; }
  void SetNotify(bool notify) { notify_ = notify; }

 signals:
  void clicked();
  void doubleClicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  int bitmapId_ = 0;
  bool notify_ = false;
};

}  // namespace gui
