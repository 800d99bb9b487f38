// The primary screen's size in logical pixels, which window layouts scale by. Tests set a size
// of their own.
#pragma once

#include <QSize>

namespace gui {

QSize ScreenSize();

class ScopedScreenSize {
 public:
  explicit ScopedScreenSize(QSize size);
  ~ScopedScreenSize();
  ScopedScreenSize(const ScopedScreenSize&) = delete;
  ScopedScreenSize& operator=(const ScopedScreenSize&) = delete;

 private:
  QSize previous_;
};

}  // namespace gui
