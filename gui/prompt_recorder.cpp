/*
 * Stands in for the real prompts in tests. Every box and save-file dialog is appended to one list
 * under a single mutex. Boxes answer at once, or are held until DismissAll when holding is on.
 * Save-file dialogs take their answers, first in first out, from a queue filled beforehand by
 * AnswerNextSave. Callbacks always run after the lock is released.
 */
#include "gui/prompt_recorder.h"

namespace gui {

void PromptRecorder::MessageBox(QWidget* owner, const QString& text, const QString& caption,
                                BoxIcon icon) {
  std::lock_guard<std::mutex> lock(mutex_);
  prompts_.push_back({Prompt::Kind::kMessage, text, caption, icon, owner, {}});
}

void PromptRecorder::OpenMessageBox(QWidget* owner, const QString& text, const QString& caption,
                                    BoxIcon icon, std::function<void()> dismissed) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The box is recorded before the hold check, so a held box already appears in prompts() and
    // messages().
    prompts_.push_back({Prompt::Kind::kMessage, text, caption, icon, owner, {}});
    if (holdBoxes_) {
      heldBoxes_.push_back(std::move(dismissed));
      return;
    }
  }
  // The callback runs outside the lock because std::mutex is not recursive: a callback that calls
  // back into the recorder would otherwise deadlock.
  if (dismissed) dismissed();
}

void PromptRecorder::DismissAll() {
  std::vector<std::function<void()>> held;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Swapping empties the held list under the lock. Boxes that a callback opens while holding is
    // on land in the fresh list and wait for the next DismissAll.
    held.swap(heldBoxes_);
  }
  for (const auto& dismissed : held) {
    if (dismissed) dismissed();
  }
}

void PromptRecorder::HoldBoxesOpened(bool hold) {
  std::lock_guard<std::mutex> lock(mutex_);
  holdBoxes_ = hold;
}

std::size_t PromptRecorder::OpenBoxes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return heldBoxes_.size();
}

std::optional<QString> PromptRecorder::SaveFileName(QWidget* owner, const QString& proposedPath,
                                                    const QString& filter,
                                                    const QString& defaultExtension) {
  std::lock_guard<std::mutex> lock(mutex_);
  prompts_.push_back(
      {Prompt::Kind::kSaveFile, proposedPath, filter, BoxIcon::kNone, owner, defaultExtension});
  if (saveAnswers_.empty()) return std::nullopt;
  const QString answer = saveAnswers_.front();  // a null text stands for cancel
  saveAnswers_.pop_front();
  // Only a null QString means cancel. An empty but non-null QString is returned as the chosen
  // path.
  if (answer.isNull()) return std::nullopt;
  return answer;
}

void PromptRecorder::AnswerNextSave(std::optional<QString> path) {
  std::lock_guard<std::mutex> lock(mutex_);
  saveAnswers_.push_back(path.has_value() ? *path : QString());
}

std::vector<PromptRecorder::Prompt> PromptRecorder::prompts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return prompts_;
}

std::vector<PromptRecorder::Prompt> PromptRecorder::messages() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Prompt> result;
  for (const Prompt& prompt : prompts_) {
    if (prompt.kind == Prompt::Kind::kMessage) result.push_back(prompt);
  }
  return result;
}

void PromptRecorder::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  prompts_.clear();
}

}  // namespace gui
