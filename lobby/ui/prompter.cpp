/*
 * Answers the lobby's prompts with blocking Qt dialogs. Warnings, notices and yes/no questions
 * share one helper that builds the box and runs it, while text input and ready-made dialogs go
 * straight to Qt. No state is kept between calls.
 */
#include "lobby/ui/prompter.h"

#include <QDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace quatrane::lobbyui {

namespace {

// Box texts often carry words from the server or other players, so they are
// always shown as plain text (a message box would otherwise guess rich text).
int run_box(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
            QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button) {
  // The box lives on the stack, and exec() runs a nested event loop, so timers and other events go
  // on being handled until the user answers.
  QMessageBox box(icon, title, text, buttons, parent);
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(default_button);
  return box.exec();
}

}  // namespace

void Prompter::warning(QWidget* parent, const QString& title, const QString& text) {
  run_box(parent, QMessageBox::Warning, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

void Prompter::information(QWidget* parent, const QString& title, const QString& text) {
  run_box(parent, QMessageBox::Information, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

bool Prompter::ask_yes_no(QWidget* parent, const QString& title, const QString& text) {
  // Only an explicit Yes counts; a box dismissed with Escape gives No.
  return run_box(parent, QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No,
                 QMessageBox::No) == QMessageBox::Yes;
}

std::optional<QString> Prompter::ask_text(QWidget* parent, const QString& title,
                                          const QString& label, const QString& initial) {
  // On cancel getText() returns an empty string too, so this flag is what separates a cancelled
  // prompt from an empty entry confirmed with OK.
  bool ok = false;
  const QString text = QInputDialog::getText(parent, title, label, QLineEdit::Normal, initial, &ok);
  if (!ok) return std::nullopt;
  return text;
}

int Prompter::run_dialog(QDialog& dialog) {
  return dialog.exec();
}

}  // namespace quatrane::lobbyui
