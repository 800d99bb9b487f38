/*
 * Runs closures on the user-interface thread. Post appends under the mutex and writes the eventfd
 * only when no drain is already pending. The notifier's slot reads the counter and calls Drain,
 * which pops and runs items one at a time with the mutex released. PostAndWait wraps its work so
 * that it marks a shared Waiter done and wakes the condition variable; Close empties the queue and
 * wakes every waiter.
 */
#include "gui/ui_queue.h"

#include <QSocketNotifier>

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <utility>

namespace gui {

UiQueue::UiQueue(QObject* parent) : QObject(parent) {
  wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ >= 0) {
    wakeNotifier_ = new QSocketNotifier(wakeFd_, QSocketNotifier::Read, this);
    connect(wakeNotifier_, &QSocketNotifier::activated, this, [this] {
      std::uint64_t count = 0;
      // Reading resets the eventfd counter, so several writes before the wake-up give one drain.
      [[maybe_unused]] const ssize_t got = read(wakeFd_, &count, sizeof count);
      Drain();
    });
  }
}

UiQueue::~UiQueue() {
  Close();
  delete wakeNotifier_;
  if (wakeFd_ >= 0) close(wakeFd_);
}

void UiQueue::Post(std::function<void()> work) {
  bool scheduleDrain = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return;
    work_.push_back(std::move(work));
    // Only the first Post after a drain writes the eventfd. For example, three Posts before the
    // drain runs write once, and drainPending_ stays true until Drain finds the queue empty.
    scheduleDrain = !drainPending_;
    drainPending_ = true;
  }
  if (scheduleDrain && wakeFd_ >= 0) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(wakeFd_, &one, sizeof one);
  }
}

bool UiQueue::PostAndWait(std::function<void()> work) {
  // The Waiter is shared so that it outlives this call when Close releases the caller before the
  // wrapped closure runs or is dropped.
  auto waiter = std::make_shared<Waiter>();
  Post([this, waiter, work = std::move(work)] {
    work();
    std::lock_guard<std::mutex> lock(mutex_);
    waiter->done = true;
    changed_.notify_all();
  });
  std::unique_lock<std::mutex> lock(mutex_);
  ++waiting_;
  // Close sets closed_ and drops queued work, so a caller whose work had not yet run returns
  // false.
  changed_.wait(lock, [&] { return waiter->done || closed_; });
  --waiting_;
  return waiter->done;
}

int UiQueue::Waiting() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return waiting_;
}

void UiQueue::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  closed_ = true;
  work_.clear();
  changed_.notify_all();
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
    // Runs outside the lock, because the wrapped PostAndWait closure locks mutex_ itself after its
    // work.
    next();
  }
}

}  // namespace gui
