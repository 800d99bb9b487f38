// CPackwatchApp: runs the main window and turns its end into the process's exit status.
#pragma once

#include "session/program_session.h"

namespace app {

class CPackwatchApp {
 public:
  explicit CPackwatchApp(session::SessionOptions options = {}) : options_(options) {}

  // The start operation: the main window's start-up, then its modal run until it closes.
  // 0 after a normal close (also one asked for by SIGINT or SIGTERM); 1 when the start-up
  // failed, in which case the window was never shown.
  int InitInstance();

 private:
  session::SessionOptions options_;
};

}  // namespace app
