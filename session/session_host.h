// What the session needs from the window above it (or from a command-line front end).
#pragma once

#include <string>

namespace session {

class ISessionHost {
 public:
  // Worker thread, after each refresh of battery `index` (0 or 1): the panel of that battery
  // should redraw from its record. Must not block; the window queues it to its own thread.
  virtual void BatteryRefreshed(int index) = 0;

  // A message box with an OK button; returns once the user dismissed it. Called on the
  // user-interface thread or on the worker; from the worker the host shows it on the
  // user-interface thread while the worker waits here. `ownedByMainWindow` false: a box with
  // no owner window.
  virtual void ShowMessage(std::wstring text, std::wstring caption, bool ownedByMainWindow) = 0;

  // Shutdown, user-interface thread: dismisses a box the worker waits on, and makes every later
  // ShowMessage from the worker return at once, so the worker can always be joined.
  virtual void ReleaseWaitingMessages() = 0;

 protected:
  ~ISessionHost() = default;
};

}  // namespace session
