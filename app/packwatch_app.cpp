#include "app/packwatch_app.h"

#include "app/packwatch_dlg.h"
#include "gui/termination_signals.h"

namespace app {

int CPackwatchApp::InitInstance() {
  // A termination signal during the start-up is acted on once the window runs.
  gui::TerminationSignals termination;
  CPackwatchDlg window(options_);
  QObject::connect(&termination, &gui::TerminationSignals::requested, &window, &QWidget::close);
  if (!window.OnInitDialog()) return 1;
  if (!termination.wasRequested()) {
    window.show();
    window.exec();
  }
  window.OnDestroy();
  return 0;
}

}  // namespace app
