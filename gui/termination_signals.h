// SIGINT and SIGTERM as a close request: the signal handler only writes to a pipe, and the
// user-interface thread turns that into the `requested` signal.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace gui {

class TerminationSignals : public QObject {
  Q_OBJECT

 public:
  // One at a time; restores the previous handlers when destroyed.
  explicit TerminationSignals(QObject* parent = nullptr);
  ~TerminationSignals() override;

  // A signal arrived (seen by the event loop).
  bool wasRequested() const;

 signals:
  void requested();

 private:
  void Drain();

  QSocketNotifier* notifier_ = nullptr;
  bool requested_ = false;
};

}  // namespace gui
