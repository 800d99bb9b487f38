// The program's prompts: QMessageBox and QFileDialog.
#pragma once

#include "gui/prompts.h"

#include <QPointer>

#include <vector>

class QDialog;

namespace gui {

class QtPrompts : public IPrompts {
 public:
  void MessageBox(QWidget* owner, const QString& text, const QString& caption,
                  BoxIcon icon) override;
  void OpenMessageBox(QWidget* owner, const QString& text, const QString& caption, BoxIcon icon,
                      std::function<void()> dismissed) override;
  std::optional<QString> SaveFileName(QWidget* owner, const QString& proposedPath,
                                      const QString& filter,
                                      const QString& defaultExtension) override;
  void DismissAll() override;

 private:
  // Tracks `dialog` in open_ while it runs modally and returns the exec() result, or Rejected at
  // once after DismissAll.
  int Run(QDialog& dialog);

  // Dialogs now showing. A QPointer turns null when its dialog is deleted, so DismissAll skips
  // those entries.
  std::vector<QPointer<QDialog>> open_;
  // Set by DismissAll and never cleared.
  bool dismissing_ = false;
};

}  // namespace gui
