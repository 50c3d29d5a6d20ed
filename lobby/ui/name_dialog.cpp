/*
 * Lays out a one-line name form and decides whether the typed text may leave it. The constructor
 * picks the wording and size from the kind and wires the accepting button to press_ok, which
 * checks the trimmed text and then accepts, shows a refusal in message_, or leaves the dialog as
 * it is. After acceptance the caller reads the result through name().
 */
#include "lobby/ui/name_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/protocol.h"
#include "lobby/ui/widget_parts.h"

namespace quatrane::lobbyui {

NameDialog::NameDialog(Kind kind, const QString& current_name, QWidget* parent)
    : QDialog(parent), kind_(kind) {
  const bool player = kind == Kind::PlayerName;
  setWindowTitle(player ? "Player Name" : "User Name");
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel(player ? "Enter your player name" : "Player Name", this);
  layout->addWidget(label);
  edit_ = new QLineEdit(current_name, this);
  edit_->setMaxLength(static_cast<int>(common::MAX_PLAYER_NAME_LENGTH));
  label->setBuddy(edit_);
  layout->addWidget(edit_);
  message_ = refusal_line(this);
  layout->addWidget(message_);
  layout->addStretch(1);

  const DialogButtons buttons = dialog_buttons(this, player ? "OK" : "Save");
  ok_ = buttons.accept;
  cancel_ = buttons.cancel;
  layout->addLayout(buttons.row);

  connect(ok_, &QPushButton::clicked, this, &NameDialog::press_ok);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  // textEdited fires for the user's own edits and not for setText(), so a refusal vanishes with
  // the first change typed after it.
  connect(edit_, &QLineEdit::textEdited, message_, &QLabel::clear);
  setTabOrder(edit_, ok_);
  setTabOrder(ok_, cancel_);
  edit_->setFocus();
  resize(player ? QSize(300, 130) : QSize(350, 160));
}

QString NameDialog::name() const {
  // Trimmed at each read while the field keeps its spaces: "  Ann " stays on screen, callers and
  // press_ok get "Ann".
  return edit_->text().trimmed();
}

void NameDialog::press_ok() {
  const QString typed = name();
  if (typed.isEmpty()) {
    if (kind_ == Kind::PlayerName) accept();  // the caller stops on a blank name
    return;
  }
  // Refused here rather than by the session server after connecting.
  if (!common::is_valid_player_name(typed.toStdString())) {
    message_->setText(
        "This name can't be used: use visible characters without \"|\"; \"AI\" and "
        "\"SYSTEM\" are taken.");
    return;
  }
  accept();
}

}  // namespace quatrane::lobbyui
