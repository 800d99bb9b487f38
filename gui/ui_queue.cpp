#include "gui/ui_queue.h"

#include <QMetaObject>

#include <utility>

namespace gui {

UiQueue::UiQueue(QObject* parent) : QObject(parent) {}

UiQueue::~UiQueue() { Close(); }

void UiQueue::Post(std::function<void()> work) {
  bool scheduleDrain = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return;
    work_.push_back(std::move(work));
    scheduleDrain = !drainPending_;
    drainPending_ = true;
  }
  if (scheduleDrain)
    QMetaObject::invokeMethod(
        this, [this] { Drain(); }, Qt::QueuedConnection);
}

bool UiQueue::PostAndWait(std::function<void()> work) {
  auto waiter = std::make_shared<Waiter>();
  Post([this, waiter, work = std::move(work)] {
    work();
    std::lock_guard<std::mutex> lock(mutex_);
    waiter->done = true;
    changed_.notify_all();
  });
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return waiter->done || closed_; });
  return waiter->done;
}

void UiQueue::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  closed_ = true;
  work_.clear();
  changed_.notify_all();
}

bool UiQueue::IsClosed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return closed_;
}

void UiQueue::Drain() {
  for (;;) {
    std::function<void()> next;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (work_.empty()) {
        drainPending_ = false;
        return;
      }
      next = std::move(work_.front());
      work_.pop_front();
    }
    next();
  }
}

}  // namespace gui
