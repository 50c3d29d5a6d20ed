// "Host Game": private (friends join with a password) or public (listed, the
// host admits players, optional password).
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace quatrane::lobbyui {

class HostGameDialog : public QDialog {
  Q_OBJECT

 public:
  explicit HostGameDialog(QWidget* parent = nullptr);

  bool is_public() const;
  // Trimmed; may be empty (public games only).
  QString password() const;

  QRadioButton* private_choice() const { return private_; }
  QRadioButton* public_choice() const { return public_; }
  QLabel* caption_label() const { return caption_; }
  QLineEdit* password_edit() const { return password_; }
  QLabel* message_label() const { return message_; }
  QPushButton* host_button() const { return host_; }
  QPushButton* cancel_button() const { return cancel_; }

 private:
  void update_caption();
  void press_host();

  QRadioButton* private_ = nullptr;
  QRadioButton* public_ = nullptr;
  QLabel* caption_ = nullptr;
  QLineEdit* password_ = nullptr;
  QLabel* message_ = nullptr;
  QPushButton* host_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace quatrane::lobbyui
