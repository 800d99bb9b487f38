/*
 * Binds Ctrl plus a letter to an id. Register first tries a passive key grab on the X11 root
 * window, where a native event filter turns matching key presses into activated. Otherwise it
 * falls back to an application-wide QShortcut that emits the same signal. Unregister releases
 * whichever binding is held, and both Register and the destructor call it, so at most one binding
 * is live.
 */
#include "gui/hot_key.h"

#include <QGuiApplication>
#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <initializer_list>

namespace gui {

namespace {
xcb_connection_t* X11Connection() {
  // Only the xcb platform has an X connection; on any other platform the grab path is skipped.
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->connection() : nullptr;
}

// Caps Lock and Num Lock must not stop the hot key, so each grab is made with and without them.
constexpr std::uint16_t kLockMasks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                        XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
}  // namespace

HotKey::HotKey(QWidget* window) : QObject(window), window_(window) {}

HotKey::~HotKey() { Unregister(); }

bool HotKey::Register(int id, Qt::Key letter) {
  Unregister();
  id_ = id;
  if (GrabOnX11(letter)) {
    qGuiApp->installNativeEventFilter(this);
    return true;
  }
  // This is the fallback when grabbing fails, e.g. on Wayland or offscreen; it fires only while a
  // window of this application is active.
  shortcut_ = new QShortcut(QKeySequence(Qt::CTRL | letter), window_);
  shortcut_->setContext(Qt::ApplicationShortcut);
  connect(shortcut_, &QShortcut::activated, this, [this] { emit activated(id_); });
  return true;
}

bool HotKey::GrabOnX11(Qt::Key letter) {
  xcb_connection_t* connection = X11Connection();
  if (connection == nullptr || letter < Qt::Key_A || letter > Qt::Key_Z) return false;
  const xcb_setup_t* setup = xcb_get_setup(connection);
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
  if (screens.rem == 0) return false;
  root_ = screens.data->root;
  xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection);
  if (symbols == nullptr) return false;
  // X keysyms of the lower-case letters are their ASCII codes.
  const xcb_keysym_t keysym = static_cast<xcb_keysym_t>('a' + (letter - Qt::Key_A));
  xcb_keycode_t* keycodes = xcb_key_symbols_get_keycode(symbols, keysym);
  xcb_key_symbols_free(symbols);
  if (keycodes == nullptr) return false;
  // Only the first keycode mapped to the keysym is grabbed.
  const xcb_keycode_t keycode = keycodes[0];
  std::free(keycodes);
  if (keycode == XCB_NO_SYMBOL) return false;
  bool grabbed = true;
  for (std::uint16_t lock : kLockMasks) {
    xcb_void_cookie_t cookie =
        xcb_grab_key_checked(connection, 1, root_, XCB_MOD_MASK_CONTROL | lock, keycode,
                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    // The checked requests make each grab's failure visible, e.g. when another client already
    // holds Ctrl plus that letter.
    if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
      std::free(error);
      grabbed = false;
    }
  }
  // A partial grab is undone for all four masks, so no half-registered key remains.
  if (!grabbed) {
    for (std::uint16_t lock : kLockMasks) {
      xcb_ungrab_key(connection, keycode, root_, XCB_MOD_MASK_CONTROL | lock);
    }
    xcb_flush(connection);
    return false;
  }
  grabbedKeycode_ = keycode;
  return true;
}

void HotKey::Unregister() {
  // A nonzero keycode means the X11 path is active; the shortcut path leaves it at 0.
  if (grabbedKeycode_ != 0) {
    qGuiApp->removeNativeEventFilter(this);
    if (xcb_connection_t* connection = X11Connection()) {
      for (std::uint16_t lock : kLockMasks) {
        xcb_ungrab_key(connection, grabbedKeycode_, root_, XCB_MOD_MASK_CONTROL | lock);
      }
      xcb_flush(connection);
    }
    grabbedKeycode_ = 0;
  }
  delete shortcut_;
  shortcut_ = nullptr;
}

bool HotKey::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (grabbedKeycode_ == 0 || eventType != "xcb_generic_event_t") return false;
  auto* event = static_cast<xcb_generic_event_t*>(message);
  // The high bit of response_type marks events sent by another client; masking it accepts those as
  // key presses too.
  if ((event->response_type & 0x7F) != XCB_KEY_PRESS) return false;
  auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
  // The lock bits are not tested here; only Control must be held.
  if (key->detail != grabbedKeycode_ || (key->state & XCB_MOD_MASK_CONTROL) == 0) return false;
  emit activated(id_);
  return true;
}

}  // namespace gui
