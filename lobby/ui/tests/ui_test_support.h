// Shared pieces of the window tests: a Prompter that answers from a script,
// and window pictures for a person to look at.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <deque>
#include <functional>
#include <optional>

#include "lobby/ui/lobby_style.h"
#include "lobby/ui/prompter.h"

namespace quatrane::lobbyui::testing {

// Records every box it is asked to show and answers from queues; an empty
// queue answers No / cancel / Rejected.
class ScriptedPrompter : public Prompter {
 public:
  struct Shown {
    QString kind;
    QString title;
    QString text;
  };

  std::deque<bool> yes_no_answers;
  std::deque<std::optional<QString>> text_answers;
  // Called with the dialog while it is shown; returns the dialog's result.
  std::deque<std::function<int(QDialog&)>> dialog_answers;
  std::vector<Shown> shown;

  void warning(QWidget*, const QString& title, const QString& text) override {
    shown.push_back({"warning", title, text});
  }
  void information(QWidget*, const QString& title, const QString& text) override {
    shown.push_back({"information", title, text});
  }
  bool ask_yes_no(QWidget*, const QString& title, const QString& text) override {
    shown.push_back({"question", title, text});
    if (yes_no_answers.empty()) return false;
    const bool answer = yes_no_answers.front();
    yes_no_answers.pop_front();
    return answer;
  }
  std::optional<QString> ask_text(QWidget*, const QString& title, const QString& label,
                                  const QString& initial) override {
    shown.push_back({"text", title, label + "|" + initial});
    if (text_answers.empty()) return std::nullopt;
    const bool cancelled = !text_answers.front().has_value();
    const QString answer = text_answers.front().value_or(QString());
    text_answers.pop_front();
    if (cancelled) return std::nullopt;
    return answer;
  }
  int run_dialog(QDialog& dialog) override {
    shown.push_back({"dialog", dialog.windowTitle(), QString()});
    if (dialog_answers.empty()) return QDialog::Rejected;
    auto answer = dialog_answers.front();
    dialog_answers.pop_front();
    dialog.show();
    return answer(dialog);
  }
};

// Saves a picture of the window as <shots>/<name><suffix>.png, the suffix
// telling the 200 % run apart.
inline void save_shot(QWidget& widget, const QString& name) {
  const QString dir = QString::fromUtf8(LOBBYUI_SHOTS_DIR);
  QDir().mkpath(dir);
  const QString suffix = qEnvironmentVariable("LOBBYUI_SHOT_SUFFIX");
  QApplication::processEvents();
  widget.grab().save(QDir(dir).filePath(name + suffix + ".png"));
}

// The application set up as the lobby sets it up.
inline void style_test_app() {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  apply_lobby_style(*app, find_assets_dir(QUATRANE_SOURCE_DIR));
}

}  // namespace quatrane::lobbyui::testing
