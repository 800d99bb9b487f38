/*
 * Gives the primary screen's size, or a fixed fallback size when there is no screen, unless a
 * ScopedScreenSize has set a valid override; each ScopedScreenSize restores the previous override
 * when destroyed.
 */
#include "gui/screen.h"

#include <QGuiApplication>
#include <QScreen>

namespace gui {

namespace {
QSize& Override() {
  static QSize size;
  return size;
}
}  // namespace

QSize ScreenSize() {
  if (Override().isValid()) return Override();
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->size() : QSize(1680, 1050);
}

ScopedScreenSize::ScopedScreenSize(QSize size) : previous_(Override()) { Override() = size; }
ScopedScreenSize::~ScopedScreenSize() { Override() = previous_; }

}  // namespace gui
