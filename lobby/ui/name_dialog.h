// The two name dialogs: "Player Name" (asked before hosting or joining when
// no name is stored) and "User Name" (from the Settings menu).
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace quatrane::lobbyui {

class NameDialog : public QDialog {
  Q_OBJECT

 public:
  enum class Kind {
    // "Player Name", 300 x 130, "Enter your player name", OK / Cancel; OK
    // accepts a blank name too (the caller stops on it).
    PlayerName,
    // "User Name", 350 x 160, "Player Name", Save / Cancel; Save with a blank
    // name does nothing.
    UserName,
  };

  NameDialog(Kind kind, const QString& current_name, QWidget* parent = nullptr);

  // Both kinds refuse, with a red line, a name the session servers would
  // refuse (a "|", a control or invisible character, "AI", "SYSTEM"); the
  // field takes at most 32 characters.

  // The typed name, trimmed.
  QString name() const;
  QLineEdit* name_edit() const { return edit_; }
  QPushButton* ok_button() const { return ok_; }
  QPushButton* cancel_button() const { return cancel_; }
  QLabel* message_label() const { return message_; }

 private:
  void press_ok();

  Kind kind_;
  QLineEdit* edit_ = nullptr;
  QLabel* message_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace quatrane::lobbyui
