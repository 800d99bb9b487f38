#include "app/packwatch_app.h"

#include "app/packwatch_dlg.h"
#include "gui/termination_signals.h"

#include <QApplication>

namespace app {

int CPackwatchApp::InitInstance() {
  // A termination signal during the start-up is acted on once the window runs.
  gui::TerminationSignals termination;
  CPackwatchDlg window(options_);
  QObject::connect(&termination, &gui::TerminationSignals::requested, &window,
                   &CPackwatchDlg::OnTerminationRequested);
  QObject::connect(qApp, &QGuiApplication::commitDataRequest, &window,
                   &CPackwatchDlg::OnTerminationRequested);
  if (!window.OnInitDialog()) return 1;
  if (!termination.wasRequested() && !window.shutdownRequested()) {
    window.show();
    window.exec();
  }
  window.OnDestroy();
  return 0;
}

}  // namespace app
