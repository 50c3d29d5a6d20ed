// The seam between the windows and the user's answers to message boxes,
// questions, text inputs and modal dialogs. The lobby uses Prompter as it is;
// tests derive from it and answer without blocking.
#pragma once

#include <QString>
#include <optional>

class QDialog;
class QWidget;

namespace quatrane::lobbyui {

class Prompter {
 public:
  virtual ~Prompter() = default;

  virtual void warning(QWidget* parent, const QString& title, const QString& text);
  virtual void information(QWidget* parent, const QString& title, const QString& text);
  // A Yes/No question with No as the default; true only for Yes.
  virtual bool ask_yes_no(QWidget* parent, const QString& title, const QString& text);
  // A one-line text input; nullopt when cancelled.
  virtual std::optional<QString> ask_text(QWidget* parent, const QString& title,
                                          const QString& label, const QString& initial);
  // Runs a dialog modally and returns its result (QDialog::Accepted or Rejected).
  virtual int run_dialog(QDialog& dialog);
};

}  // namespace quatrane::lobbyui
