// The lobby's main window: title, the seven buttons and the status line, with
// the Settings pop-up menu. Each button only reports its press.
#pragma once

#include <QWidget>

class QLabel;
class QMenu;
class QPushButton;

namespace quatrane::lobbyui {

class MainWindow : public QWidget {
  Q_OBJECT

 public:
  explicit MainWindow(QWidget* parent = nullptr);

  void set_status(const QString& text);
  QString status() const;
  // Host Game, Join Game and Browse Games together (Browse Games stays off
  // while it is unavailable, see set_browse_available).
  void set_online_buttons_enabled(bool enabled);
  // LAN mode has no public games list.
  void set_browse_available(bool available);
  // "Hide Debug" while the debug window is shown, else "Show Debug".
  void set_debug_shown(bool shown);

  // Opens the Settings menu at the bottom-left corner of the Settings button
  // (without blocking); its entries emit user_name_requested and
  // save_game_management_requested.
  void open_settings_menu();
  QMenu* settings_menu() const { return settings_menu_; }

  QPushButton* host_button() const { return host_; }
  QPushButton* join_button() const { return join_; }
  QPushButton* browse_button() const { return browse_; }
  QPushButton* local_button() const { return local_; }
  QPushButton* leave_button() const { return leave_; }
  QPushButton* settings_button() const { return settings_; }
  QPushButton* debug_button() const { return debug_; }
  QLabel* status_label() const { return status_; }

 signals:
  void host_requested();
  void join_requested();
  void browse_requested();
  void local_game_requested();
  void debug_toggle_requested();
  void user_name_requested();
  void save_game_management_requested();
  // The window is being closed (Leave or the close box); the lobby closes down.
  void close_requested();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QPushButton* host_ = nullptr;
  QPushButton* join_ = nullptr;
  QPushButton* browse_ = nullptr;
  QPushButton* local_ = nullptr;
  QPushButton* leave_ = nullptr;
  QPushButton* settings_ = nullptr;
  QPushButton* debug_ = nullptr;
  QLabel* status_ = nullptr;
  QMenu* settings_menu_ = nullptr;
  bool online_enabled_ = true;
  bool browse_available_ = true;
};

}  // namespace quatrane::lobbyui
