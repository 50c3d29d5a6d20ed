/*
 * Asks for a private or public game and a password, and accepts only when the two fit together. A
 * change of the radio choice runs update_caption, which rewrites the prompt and drops an old
 * refusal. The Host button runs press_host, which tests the trimmed password and either accepts or
 * shows the reason. The getters read the widgets directly, so there is no second copy of the
 * choice to keep in step.
 */
#include "lobby/ui/host_game_dialog.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "lobby/ui/join_dialog.h"
#include "lobby/ui/widget_parts.h"

namespace quatrane::lobbyui {

HostGameDialog::HostGameDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Host Game");
  setMinimumWidth(440);
  auto* layout = new QVBoxLayout(this);

  private_ = new QRadioButton("Private: friends join with a password", this);
  public_ = new QRadioButton("Public: listed in Browse Games, you admit players", this);
  private_->setChecked(true);
  auto* group = new QButtonGroup(this);
  group->addButton(private_);
  group->addButton(public_);
  layout->addWidget(private_);
  layout->addWidget(public_);

  caption_ = new QLabel(this);
  caption_->setWordWrap(true);
  // Holds room for two lines from the start, so a caption that wraps once does not push the
  // password field down.
  caption_->setMinimumHeight(caption_->fontMetrics().lineSpacing() * 2);
  caption_->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
  layout->addWidget(caption_);
  password_ = new QLineEdit(this);
  password_->setMaxLength(MAX_PASSWORD_LENGTH);
  caption_->setBuddy(password_);
  layout->addWidget(password_);
  message_ = refusal_line(this);
  layout->addWidget(message_);

  const DialogButtons buttons = dialog_buttons(this, "Host");
  host_ = buttons.accept;
  cancel_ = buttons.cancel;
  layout->addLayout(buttons.row);

  // The two buttons exclude each other, so private_ toggles on every change of choice and one
  // connection is enough.
  connect(private_, &QRadioButton::toggled, this, &HostGameDialog::update_caption);
  connect(host_, &QPushButton::clicked, this, &HostGameDialog::press_host);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  setTabOrder(private_, public_);
  setTabOrder(public_, password_);
  setTabOrder(password_, host_);
  setTabOrder(host_, cancel_);
  // setChecked ran before the connection was made, so the first caption has to be set by a direct
  // call.
  update_caption();
  password_->setFocus();
}

bool HostGameDialog::is_public() const {
  return public_->isChecked();
}

QString HostGameDialog::password() const {
  return password_->text().trimmed();
}

void HostGameDialog::update_caption() {
  caption_->setText(is_public() ? QString::fromUtf8("Game password (optional, 4–8 characters). "
                                                    "Players with it join without asking.")
                                : QString::fromUtf8("Game password (4–8 characters)"));
  message_->clear();
}

void HostGameDialog::press_host() {
  const QString text = password();
  // Only a public game may go without a password; "abc" is refused for both kinds.
  if ((text.isEmpty() && is_public()) || password_is_valid(text)) {
    accept();
    return;
  }
  message_->setText("The password needs 4 to 8 characters.");
}

}  // namespace quatrane::lobbyui
