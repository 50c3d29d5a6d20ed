// "Browse Games": the public sessions of the relay, refreshed every 5 s while
// shown, and a request to join the chosen one.
#pragma once

#include <QDialog>
#include <QMap>
#include <QString>

#include "lobby/ui/game_list_fetcher.h"

class QLabel;
class QPushButton;
class QTableWidget;
class QTimer;

namespace quatrane::lobbyui {

inline constexpr int REFRESH_MS = 5000;

// The shown text of a session's status ("open", "in_progress", "full"); any
// other status is shown as it is.
QString status_text(const QString& status);

class BrowseGamesWindow : public QDialog {
  Q_OBJECT

 public:
  explicit BrowseGamesWindow(FetchGamesFunction fetch, QWidget* parent = nullptr);

  // Starts a fetch unless one is under way.
  void refresh();
  // A fetch result: rebuilds the table, keeping the selected game selected.
  void show_games(const quatrane::lobbyui::GameList& games, const QString& error);

  GameList games() const { return games_; }
  bool fetching() const { return fetching_; }
  QTableWidget* table() const { return table_; }
  QLabel* status_label() const { return status_; }
  QPushButton* join_button() const { return join_; }
  QPushButton* refresh_button() const { return refresh_; }
  QPushButton* close_button() const { return close_; }
  QTimer* refresh_timer() const { return timer_; }

 signals:
  void join_requested(const QString& session_id, const QString& host_name);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void update_join_button();
  void request_join();
  // The game map of the selected row, or an empty map.
  QVariantMap selected_game() const;

  GameListFetcher* fetcher_ = nullptr;
  GameList games_;
  bool fetching_ = false;
  QTableWidget* table_ = nullptr;
  QLabel* status_ = nullptr;
  QPushButton* join_ = nullptr;
  QPushButton* refresh_ = nullptr;
  QPushButton* close_ = nullptr;
  QTimer* timer_ = nullptr;
};

}  // namespace quatrane::lobbyui
