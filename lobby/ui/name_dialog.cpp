#include "lobby/ui/name_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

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
  label->setBuddy(edit_);
  layout->addWidget(edit_);
  layout->addStretch(1);

  const DialogButtons buttons = dialog_buttons(this, player ? "OK" : "Save");
  ok_ = buttons.accept;
  cancel_ = buttons.cancel;
  layout->addLayout(buttons.row);

  connect(ok_, &QPushButton::clicked, this, &NameDialog::press_ok);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  setTabOrder(edit_, ok_);
  setTabOrder(ok_, cancel_);
  edit_->setFocus();
  resize(player ? QSize(300, 130) : QSize(350, 160));
}

QString NameDialog::name() const {
  return edit_->text().trimmed();
}

void NameDialog::press_ok() {
  if (kind_ == Kind::UserName && name().isEmpty()) return;
  accept();
}

}  // namespace quatrane::lobbyui
