// The waiting room: up to twelve connected players, the owner of each board,
// the host's board and bot-level choices and the session buttons. It decides
// nothing about the session; it reports the user's actions through signals.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>

class QComboBox;
class QGridLayout;
class QLabel;
class QPushButton;

namespace quatrane::lobbyui {

inline constexpr int MAX_LISTED_PLAYERS = 12;
// Board rows from top to bottom.
inline constexpr std::array<const char*, 4> ROOM_BOARDS = {"W", "B", "R", "G"};
// The board choice's data for a bot and for no owner.
inline constexpr const char* BOT_OWNER = "AI";
inline constexpr const char* UNASSIGNED = "Unassigned";

class WaitingRoom : public QWidget {
  Q_OBJECT

 public:
  explicit WaitingRoom(QWidget* parent = nullptr);

  // Shows the window; Leave is enabled exactly when not shown from a pause.
  void show_room(bool from_pause = false);

  void set_is_host(bool is_host);
  bool is_host() const { return is_host_; }
  // Keeps the names, refreshes the player labels and rebuilds the board choices
  // (in the host's window a board whose owner left is reported as freed).
  void set_players(const QStringList& names);
  QStringList player_names() const { return player_names_; }
  // A whole "BOARD_ASSIGNMENTS|W|{owner}|B|{owner}|R|{owner}|G|{owner}" text;
  // emits nothing.
  void set_board_assignments(const QString& message);
  // Board letter -> owner (a name, "AI" or empty); boards without an owner may
  // be missing.
  QMap<QString, QString> board_assignments() const { return board_assignments_; }
  bool all_boards_assigned() const { return all_boards_assigned_; }
  void set_game_in_progress(bool in_progress);
  bool game_in_progress() const { return game_in_progress_; }
  // Board letter -> "easy" or "hard"; anything else reads as "easy".
  void set_bot_levels(const QMap<QString, QString>& levels);
  void set_host_name(const QString& name);
  void set_status(const QString& text);
  QString status() const;
  // The host has left: no players, no owners, window hidden, leave_requested.
  void host_left();

  void set_from_pause(bool from_pause) { from_pause_ = from_pause; }
  bool from_pause() const { return from_pause_; }
  void set_allow_close(bool allow) { allow_close_ = allow; }
  void set_leave_enabled(bool enabled);

  // For tests and the lobby's placement code.
  QLabel* player_label(int index) const { return player_labels_[index]; }
  QLabel* owner_label(int row) const { return owner_labels_[row]; }
  QLabel* host_label() const { return host_label_; }
  QLabel* status_label() const { return status_label_; }
  QComboBox* board_combo(int row) const { return board_combos_[row]; }
  QComboBox* level_combo(int row) const { return level_combos_[row]; }
  QPushButton* start_button() const { return start_; }
  QPushButton* resume_button() const { return resume_; }
  QPushButton* sync_button() const { return sync_; }
  QPushButton* save_button() const { return save_; }
  QPushButton* load_button() const { return load_; }
  QPushButton* leave_button() const { return leave_; }

 signals:
  void leave_requested();
  void start_requested();
  void board_assignment_changed(const QString& board, const QString& owner);
  void bot_level_changed(const QString& board, const QString& level);
  void resume_requested();
  void sync_requested();
  void save_requested();
  void load_requested();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void refresh_player_labels();
  // The name, shortened with "…" where the label cannot show it whole.
  QString fitted_name(const QLabel* label, const QString& prefix, const QString& name,
                      const QString& suffix) const;
  void update_board_choices();
  void choose_owner(int row, const QString& data);
  void show_owner(int row);
  void update_all_assigned();
  void update_start_button();
  void update_level_combos();
  void update_save_load_buttons();
  void layout_buttons();
  bool owns_board(const QString& name) const;

  bool is_host_ = false;
  bool role_set_ = false;
  QStringList player_names_;
  QMap<QString, QString> board_assignments_;
  bool all_boards_assigned_ = false;
  bool game_in_progress_ = false;
  bool from_pause_ = false;
  bool allow_close_ = false;

  QLabel* host_label_ = nullptr;
  QLabel* status_label_ = nullptr;
  std::array<QLabel*, MAX_LISTED_PLAYERS> player_labels_{};
  std::array<QLabel*, 4> badges_{};
  std::array<QLabel*, 4> owner_labels_{};
  std::array<QComboBox*, 4> board_combos_{};
  std::array<QComboBox*, 4> level_combos_{};
  QGridLayout* button_grid_ = nullptr;
  QPushButton* start_ = nullptr;
  QPushButton* resume_ = nullptr;
  QPushButton* sync_ = nullptr;
  QPushButton* save_ = nullptr;
  QPushButton* load_ = nullptr;
  QPushButton* leave_ = nullptr;
};

}  // namespace quatrane::lobbyui
