/*
 * Keeps log lines in a read-only view and turns a close request into a hide unless closing was
 * allowed, so the text survives and new lines still arrive while the window is out of sight.
 */
#include "lobby/ui/debug_window.h"

#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace quatrane::lobbyui {

DebugWindow::DebugWindow(QWidget* parent) : QWidget(parent) {
  setWindowTitle("Quatrane Debug");
  auto* layout = new QVBoxLayout(this);
  log_ = new QPlainTextEdit(this);
  log_->setReadOnly(true);
  log_->setFont(QFont("Consolas", 10));
  log_->setLineWrapMode(QPlainTextEdit::NoWrap);
  layout->addWidget(log_);
  resize(700, 250);
}

void DebugWindow::append_line(const QString& line) {
  log_->appendPlainText(line);
}

QString DebugWindow::text() const {
  return log_->toPlainText();
}

void DebugWindow::closeEvent(QCloseEvent* event) {
  if (allow_close_) {
    event->accept();
    return;
  }
  // No signal is emitted here, because hide() leads to hideEvent, which reports the change.
  event->ignore();
  hide();
}

void DebugWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  emit visibility_changed(true);
}

void DebugWindow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  emit visibility_changed(false);
}

}  // namespace quatrane::lobbyui
