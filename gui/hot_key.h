// A hot key for the whole desktop: an X11 key grab on the root window where the platform is
// X11, otherwise (offscreen, Wayland) a shortcut of the whole application with the same action.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <cstdint>
#include <memory>

class QShortcut;
class QWidget;

namespace gui {

class HotKey : public QObject, public QAbstractNativeEventFilter {
  Q_OBJECT

 public:
  explicit HotKey(QWidget* window);
  ~HotKey() override;

  // Registers `id` for Ctrl plus the letter key `letter` (Qt::Key_A .. Qt::Key_Z).
  bool Register(int id, Qt::Key letter);
  void Unregister();

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 signals:
  void activated(int id);

 private:
  bool GrabOnX11(Qt::Key letter);

  QWidget* window_;
  int id_ = 0;
  std::uint8_t grabbedKeycode_ = 0;
  std::uint32_t root_ = 0;
  QShortcut* shortcut_ = nullptr;
};

}  // namespace gui
