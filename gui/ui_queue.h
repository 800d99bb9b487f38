// Work handed to the user-interface thread from any thread: a mutex-guarded queue, drained on
// the user-interface thread when an eventfd it watches is written. No object is handed through
// Qt's own (uninstrumented) event queue, so ThreadSanitizer sees every hand-over.
#pragma once

#include <QObject>

class QSocketNotifier;

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace gui {

class UiQueue : public QObject {
  Q_OBJECT

 public:
  // Create on the user-interface thread.
  explicit UiQueue(QObject* parent = nullptr);
  ~UiQueue() override;

  // Any thread; never blocks. Dropped once the queue is closed.
  void Post(std::function<void()> work);

  // Any thread but the user-interface one: runs `work` there and waits until it has finished.
  // Returns false at once, or as soon as Close() is called, without waiting for `work`.
  bool PostAndWait(std::function<void()> work);

  // Drops what is queued, refuses new work and releases every caller of PostAndWait.
  void Close();

  // Runs what is queued now (the user-interface thread; tests use it to settle).
  void Drain();

  // Callers of PostAndWait waiting right now (tests use it to know a waiter is blocked).
  int Waiting() const;

 private:
  struct Waiter {
    bool done = false;
  };

  int wakeFd_ = -1;  // eventfd: written by Post, read on the user-interface thread
  QSocketNotifier* wakeNotifier_ = nullptr;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> work_;
  bool drainPending_ = false;
  bool closed_ = false;
  int waiting_ = 0;
};

}  // namespace gui
