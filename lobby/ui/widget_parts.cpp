/*
 * Builds the plain widgets and the button row that lobby windows share, leaving each caller to
 * place them and connect their signals.
 */
#include "lobby/ui/widget_parts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace quatrane::lobbyui {

QFrame* sunken_line(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

QLabel* refusal_line(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setStyleSheet("color: #B00020;");
  label->setWordWrap(true);
  return label;
}

DialogButtons dialog_buttons(QWidget* parent, const QString& accept_text) {
  DialogButtons buttons;
  // The row is made without a parent, so the caller must add it to a layout, which then owns it;
  // the two buttons are already children of parent.
  buttons.row = new QHBoxLayout;
  buttons.row->addStretch(1);
  buttons.accept = new QPushButton(accept_text, parent);
  buttons.accept->setDefault(true);
  buttons.cancel = new QPushButton("Cancel", parent);
  buttons.row->addWidget(buttons.accept);
  buttons.row->addWidget(buttons.cancel);
  return buttons;
}

}  // namespace quatrane::lobbyui
