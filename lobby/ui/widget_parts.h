// Small pieces that several of the lobby's windows are built from.
#pragma once

#include <QString>

class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

namespace quatrane::lobbyui {

// A sunken horizontal rule.
QFrame* sunken_line(QWidget* parent);

// The red line under a field that says why the input was refused; empty at first.
QLabel* refusal_line(QWidget* parent);

// The right-aligned button row of a dialog: the accepting button (the default
// one, so Enter presses it) and "Cancel".
struct DialogButtons {
  QHBoxLayout* row = nullptr;
  QPushButton* accept = nullptr;
  QPushButton* cancel = nullptr;
};
DialogButtons dialog_buttons(QWidget* parent, const QString& accept_text);

}  // namespace quatrane::lobbyui
