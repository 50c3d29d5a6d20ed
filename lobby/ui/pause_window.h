// "Game Paused": a small always-on-top notice while a network game is paused.
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace quatrane::lobbyui {

class PauseWindow : public QWidget {
  Q_OBJECT

 public:
  explicit PauseWindow(bool is_host = false, QWidget* parent = nullptr);

  // The Resume button exists only in a window made with the host flag; later
  // changes of the flag only change the message the lobby chooses.
  void set_is_host(bool is_host) { is_host_ = is_host; }
  bool is_host() const { return is_host_; }
  void set_message(const QString& text);
  QString message() const;
  QLabel* message_label() const { return message_; }
  QPushButton* resume_button() const { return resume_; }

 signals:
  void resume_requested();

 private:
  bool is_host_;
  QLabel* message_ = nullptr;
  QPushButton* resume_ = nullptr;
};

}  // namespace quatrane::lobbyui
