/*
 * Routes every prompt through one replaceable IPrompts. Prompts() returns the replacement
 * installed by a ScopedPrompts, or else a QtPrompts made on first use. QtPrompts shows a
 * QMessageBox or QFileDialog and tracks each open dialog in open_, so DismissAll can reject them
 * all and refuse later ones. Modal calls block in Run; OpenMessageBox shows a box without waiting
 * and reports its end through a callback.
 */
#include "gui/prompts.h"

#include "gui/qt_prompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

#include <algorithm>
#include <memory>
#include <utility>

namespace gui {

namespace {
IPrompts*& Installed() {
  static IPrompts* installed = nullptr;
  return installed;
}
}  // namespace

IPrompts& Prompts() {
  static QtPrompts qtPrompts;
  IPrompts* installed = Installed();
  // The installed pointer is read on each call, so a reference kept from an earlier call still
  // names whichever prompts were current then.
  return installed != nullptr ? *installed : qtPrompts;
}

// Each scope saves the pointer it replaces and puts it back when destroyed, so nested scopes
// unwind correctly only when they are destroyed in reverse order.
ScopedPrompts::ScopedPrompts(IPrompts& prompts) : previous_(Installed()) { Installed() = &prompts; }
ScopedPrompts::~ScopedPrompts() { Installed() = previous_; }

QString ApplicationName() {
  const QString name = QCoreApplication::applicationName();
  return name.isEmpty() ? QStringLiteral("Packwatch") : name;
}

void ShowInvalidArgumentError(QWidget* owner) {
  Prompts().MessageBox(owner, QString::fromLatin1(kInvalidParameterText), ApplicationName(),
                       BoxIcon::kStop);
}

void IPrompts::OpenMessageBox(QWidget* owner, const QString& text, const QString& caption,
                              BoxIcon icon, std::function<void()> dismissed) {
  // The default blocks in MessageBox, so `dismissed` runs only after the box is closed, on the
  // calling thread.
  MessageBox(owner, text, caption, icon);
  if (dismissed) dismissed();
}

namespace {
void ApplyBox(QMessageBox& box, const QString& text, const QString& caption, BoxIcon icon) {
  switch (icon) {
    case BoxIcon::kNone:
      box.setIcon(QMessageBox::NoIcon);
      break;
    case BoxIcon::kInformation:
      box.setIcon(QMessageBox::Information);
      break;
    case BoxIcon::kWarning:
      box.setIcon(QMessageBox::Warning);
      break;
    case BoxIcon::kStop:
      box.setIcon(QMessageBox::Critical);
      break;
  }
  box.setWindowTitle(caption);
  box.setText(text);
  // With plain text, markup characters in the message are shown as typed, not interpreted.
  box.setTextFormat(Qt::PlainText);
  box.setStandardButtons(QMessageBox::Ok);
}
}  // namespace

int QtPrompts::Run(QDialog& dialog) {
  // After DismissAll, every modal prompt returns at once as rejected without being shown. Nothing
  // resets dismissing_.
  if (dismissing_) return QDialog::Rejected;
  open_.emplace_back(&dialog);
  const int result = dialog.exec();
  // QPointer compares by the dialog it tracks, so this removes the entry added above.
  open_.erase(std::remove(open_.begin(), open_.end(), QPointer<QDialog>(&dialog)), open_.end());
  return result;
}

void QtPrompts::MessageBox(QWidget* owner, const QString& text, const QString& caption,
                           BoxIcon icon) {
  QMessageBox box(owner);
  ApplyBox(box, text, caption, icon);
  Run(box);
}

void QtPrompts::OpenMessageBox(QWidget* owner, const QString& text, const QString& caption,
                               BoxIcon icon, std::function<void()> dismissed) {
  if (dismissing_) {
    if (dismissed) dismissed();
    return;
  }
  auto* box = new QMessageBox(owner);
  ApplyBox(*box, text, caption, icon);
  box->setAttribute(Qt::WA_DeleteOnClose);
  // Runs once however the box goes: answered, dismissed, or destroyed with its owner.
  auto once = std::make_shared<std::function<void()>>(std::move(dismissed));
  const auto finish = [once] {
    if (*once) std::exchange(*once, nullptr)();
  };
  QObject::connect(box, &QDialog::finished, box, finish);
  QObject::connect(box, &QObject::destroyed, finish);
  // Entries whose boxes were already deleted on close are pruned first, so open_ does not grow
  // with each box shown without waiting.
  std::erase_if(open_, [](const QPointer<QDialog>& dialog) { return dialog.isNull(); });
  open_.emplace_back(box);
  box->open();
}

std::optional<QString> QtPrompts::SaveFileName(QWidget* owner, const QString& proposedPath,
                                               const QString& filter,
                                               const QString& defaultExtension) {
  QFileDialog dialog(owner, QString(), proposedPath, filter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix(defaultExtension);
  // The program's save dialogs never ask before replacing a file; writing replaces it.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.selectFile(proposedPath);
  // Cancel, a rejection by DismissAll, or an empty selection all give no path; otherwise the first
  // selected file is returned.
  if (Run(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front();
}

void QtPrompts::DismissAll() {
  dismissing_ = true;
  // reject() may delete a box that was opened without waiting, and with it its entry's target.
  const std::vector<QPointer<QDialog>> open = open_;
  for (const QPointer<QDialog>& dialog : open) {
    if (dialog != nullptr) dialog->reject();
  }
}

}  // namespace gui
