// "Quatrane Chat": the chat log, the message line, the host's game controls
// and the join-request panel, plus the always-on-top chat button that stands
// at the window's bottom right corner while the window is hidden.
#pragma once

#include <QMap>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QTimer;

namespace quatrane::lobbyui {

inline constexpr int CHAT_WIDTH = 400;
inline constexpr int CHAT_HEIGHT = 450;
inline constexpr int CHAT_BUTTON_SIZE = 50;
inline constexpr int REQUEST_REFRESH_MS = 1000;

// Seconds on a monotonic clock; injectable so tests can step time.
using SecondsClock = std::function<double()>;
SecondsClock steady_seconds_clock();

class ChatButton : public QPushButton {
  Q_OBJECT

 public:
  ChatButton();
  // "💬", or "💬 {count}" when count is above 0.
  void set_count(int count);
  // Closed for good (the lobby closes it when it shuts down): hiding the chat
  // window no longer brings it back.
  bool closed() const { return closed_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  bool closed_ = false;
};

class ChatWindow : public QWidget {
  Q_OBJECT

 public:
  ChatWindow(const QString& player_name, bool is_host, QWidget* parent = nullptr);
  ~ChatWindow() override;

  void add_message(const QString& text);
  QString log_text() const;
  void set_is_host(bool is_host);
  bool is_host() const { return is_host_; }
  void set_player_name(const QString& name) { player_name_ = name; }
  QString player_name() const { return player_name_; }
  // Grows the window by the panel's height when shown; hiding shrinks it (not
  // below CHAT_HEIGHT) and clears every request.
  void set_join_requests_visible(bool visible);
  bool join_requests_visible() const { return requests_visible_; }
  void set_game_paused(bool paused);
  bool game_paused() const { return game_paused_; }

  void add_join_request(const QString& request_id, const QString& name, const QString& role);
  void remove_join_request(const QString& request_id);
  void clear_join_requests();
  int join_request_count() const { return static_cast<int>(join_requests_.size()); }
  // The selected request id, or empty.
  QString selected_request() const;

  // Shows, raises and activates the window and hides the chat button.
  void show_chat();

  ChatButton* chat_button() const { return chat_button_; }
  void set_clock(SecondsClock clock);
  // Rebuilds the request list with the current waiting times (also run by a
  // timer every second).
  void refresh_request_list();

  QPlainTextEdit* log_view() const { return log_; }
  QLineEdit* message_edit() const { return message_; }
  QPushButton* send_button() const { return send_; }
  QPushButton* pause_button() const { return pause_; }
  QPushButton* sync_button() const { return sync_; }
  QPushButton* end_game_button() const { return end_game_; }
  QWidget* request_panel() const { return request_panel_; }
  QListWidget* request_list() const { return request_list_; }
  QPushButton* admit_button() const { return admit_; }
  QPushButton* decline_button() const { return decline_; }

 signals:
  void message_sent(const QString& text);
  void pause_requested();
  void resume_requested();
  void sync_requested();
  void end_game_requested();
  void admit_requested(const QString& request_id);
  void decline_requested(const QString& request_id);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct JoinRequest {
    QString name;
    QString role;
    double asked_at = 0;
    quint64 order = 0;
  };

  void send_message();
  void press_pause();
  void answer(bool admit);
  void update_badge();
  void place_chat_button();
  int panel_added_height() const;

  QString player_name_;
  bool is_host_ = false;
  bool game_paused_ = false;
  bool requests_visible_ = false;
  QMap<QString, JoinRequest> join_requests_;
  quint64 next_order_ = 0;
  SecondsClock clock_;

  QPlainTextEdit* log_ = nullptr;
  QLineEdit* message_ = nullptr;
  QPushButton* send_ = nullptr;
  QWidget* host_row_ = nullptr;
  QPushButton* pause_ = nullptr;
  QPushButton* sync_ = nullptr;
  QPushButton* end_game_ = nullptr;
  QWidget* request_panel_ = nullptr;
  QListWidget* request_list_ = nullptr;
  QPushButton* admit_ = nullptr;
  QPushButton* decline_ = nullptr;
  QTimer* request_timer_ = nullptr;
  ChatButton* chat_button_ = nullptr;
};

}  // namespace quatrane::lobbyui
