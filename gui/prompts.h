// Every message box and save-file dialog of the program goes through one interface: the Qt
// implementation for the program, a recorder for the tests (prompt_recorder.h).
#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace gui {

enum class BoxIcon { kNone, kInformation, kWarning, kStop };

class IPrompts {
 public:
  virtual ~IPrompts() = default;

  // A box with only an OK button; returns once it is dismissed. A null owner gives a box of
  // its own, not tied to a window.
  virtual void MessageBox(QWidget* owner, const QString& text, const QString& caption,
                          BoxIcon icon = BoxIcon::kNone) = 0;

  // The same box, shown without waiting for it: `dismissed` runs once, on the user-interface
  // thread, when it is answered or closed by DismissAll(). No nested event loop runs, so the
  // caller's queue keeps draining while the box is up. By default: MessageBox, then `dismissed`.
  virtual void OpenMessageBox(QWidget* owner, const QString& text, const QString& caption,
                              BoxIcon icon, std::function<void()> dismissed);

  // The save-file dialog with a proposed path, a filter ("Log(*.log)") and the extension added
  // to a name typed without one; empty when cancelled. It does not ask before an existing file
  // is chosen: the caller replaces it.
  virtual std::optional<QString> SaveFileName(QWidget* owner, const QString& proposedPath,
                                              const QString& filter,
                                              const QString& defaultExtension) = 0;

  // Closes whatever box or dialog is still open (the program is shutting down).
  virtual void DismissAll() = 0;
};

// The prompts in use: the Qt implementation unless a ScopedPrompts replaced it.
IPrompts& Prompts();

class ScopedPrompts {
 public:
  explicit ScopedPrompts(IPrompts& prompts);
  ~ScopedPrompts();
  ScopedPrompts(const ScopedPrompts&) = delete;
  ScopedPrompts& operator=(const ScopedPrompts&) = delete;

 private:
  IPrompts* previous_;
};

// The framework's standard error box for an invalid argument: "The parameter is incorrect."
// with a stop icon, captioned with the program's name.
inline constexpr char kInvalidParameterText[] = "The parameter is incorrect.";
void ShowInvalidArgumentError(QWidget* owner);

// The program's name, the caption of its boxes unless another is given.
QString ApplicationName();

}  // namespace gui
