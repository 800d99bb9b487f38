// Prompts for tests: notes every box and dialog (text, caption, icon, owner) and answers at once,
// OK for boxes and the queued answers for save-file dialogs (cancel when none is queued).
#pragma once

#include "gui/prompts.h"

#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace gui {

class PromptRecorder : public IPrompts {
 public:
  struct Prompt {
    enum class Kind { kMessage, kSaveFile } kind = Kind::kMessage;
    QString text;     // message text, or the proposed path of a save-file dialog
    QString caption;  // caption, or the filter of a save-file dialog
    BoxIcon icon = BoxIcon::kNone;
    const QWidget* owner = nullptr;
    QString defaultExtension;
  };

  PromptRecorder() = default;

  void MessageBox(QWidget* owner, const QString& text, const QString& caption,
                  BoxIcon icon) override;
  std::optional<QString> SaveFileName(QWidget* owner, const QString& proposedPath,
                                      const QString& filter,
                                      const QString& defaultExtension) override;
  // Notes the box; answers at once unless boxes are held (HoldBoxesOpened), in which case it
  // stays "open" until DismissAll().
  void OpenMessageBox(QWidget* owner, const QString& text, const QString& caption, BoxIcon icon,
                      std::function<void()> dismissed) override;
  // Runs the callbacks of the held boxes (they are answered by the shutdown).
  void DismissAll() override;

  // Boxes opened without waiting stay open until DismissAll(), as a user who walked away leaves
  // them.
  void HoldBoxesOpened(bool hold);
  // How many boxes are held open now.
  std::size_t OpenBoxes() const;

  // The answer of the next save-file dialog.
  void AnswerNextSave(std::optional<QString> path);

  std::vector<Prompt> prompts() const;
  // The message boxes only, in order.
  std::vector<Prompt> messages() const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<Prompt> prompts_;
  std::deque<QString> saveAnswers_;  // a null text answers cancel
  bool holdBoxes_ = false;
  std::vector<std::function<void()>> heldBoxes_;
};

}  // namespace gui
