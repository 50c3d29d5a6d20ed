/*
 * Tells the player that the host is still deciding and reports a cancelled wait once. Cancel,
 * Escape and the close box end in reject(), while finish() closes by accepting. Both set
 * answered_, so whichever runs first settles whether cancel_requested goes out.
 */
#include "lobby/ui/waiting_for_host_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace quatrane::lobbyui {

WaitingForHostDialog::WaitingForHostDialog(const QString& host_name, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle("Request to Join");
  setMinimumWidth(320);
  auto* layout = new QVBoxLayout(this);
  const QString who = host_name.isEmpty() ? QString("the host") : host_name;
  text_ = new QLabel(QString("Waiting for %1 to let you in...").arg(who), this);
  text_->setWordWrap(true);
  text_->setTextFormat(Qt::PlainText);
  layout->addWidget(text_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  cancel_ = new QPushButton("Cancel", this);
  buttons->addWidget(cancel_);
  layout->addLayout(buttons);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

void WaitingForHostDialog::reject() {
  QDialog::reject();
  // One answer per wait: a second rejection, or one after finish(), is silent.
  if (answered_) return;
  answered_ = true;
  emit cancel_requested();
}

void WaitingForHostDialog::finish() {
  answered_ = true;
  // Blocks QDialog's own accepted and finished signals too, not just cancel_requested.
  const QSignalBlocker blocker(this);
  accept();
}

}  // namespace quatrane::lobbyui
