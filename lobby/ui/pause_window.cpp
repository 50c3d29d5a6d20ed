/*
 * Builds a fixed-size notice whose content follows the host flag given at construction: a host
 * gets a Resume button, anyone else only the text. A click is passed on as resume_requested and
 * changes nothing in the window itself, so the receiver has to end the pause and close the notice.
 */
#include "lobby/ui/pause_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quatrane::lobbyui {

PauseWindow::PauseWindow(bool is_host, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::WindowStaysOnTopHint), is_host_(is_host) {
  setWindowTitle("Game Paused");
  setFixedSize(225, 143);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(18, 15, 18, 15);
  layout->setSpacing(9);
  auto* title = new QLabel("GAME PAUSED", this);
  title->setAlignment(Qt::AlignCenter);
  title->setFont(QFont("Segoe UI", 15, QFont::Bold));
  layout->addWidget(title);
  message_ = new QLabel(is_host ? "The game is paused." : "Waiting for the host...", this);
  message_->setAlignment(Qt::AlignCenter);
  message_->setWordWrap(true);
  // Shows a message such as "<b>Ann</b>" literally instead of letting the label detect markup.
  message_->setTextFormat(Qt::PlainText);
  layout->addWidget(message_);
  auto* row = new QHBoxLayout;
  // Without the host flag resume_ stays null, so a user of resume_button() has to check it first.
  if (is_host) {
    resume_ = new QPushButton("Resume", this);
    row->addStretch(1);
    row->addWidget(resume_);
    row->addStretch(1);
    connect(resume_, &QPushButton::clicked, this, &PauseWindow::resume_requested);
  }
  layout->addLayout(row);
}

void PauseWindow::set_message(const QString& text) {
  message_->setText(text);
}

QString PauseWindow::message() const {
  return message_->text();
}

}  // namespace quatrane::lobbyui
