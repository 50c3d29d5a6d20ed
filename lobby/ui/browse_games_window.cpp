/*
 * Shows a table of public games and turns a picked row into a join request. Data runs in a loop:
 * showing the window or a timer tick calls refresh, the fetcher reports back through its finished
 * signal, and show_games rebuilds every row from the new list. Each row carries its own game map
 * in its first cell, so selection, button state and join request all read from the table. The flag
 * fetching_ lets one fetch run at a time.
 */
#include "lobby/ui/browse_games_window.h"

#include <QBrush>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace quatrane::lobbyui {

namespace {

constexpr int COLUMNS = 5;
const QColor FULL_GAME_TEXT(0x99, 0x99, 0x99);

bool is_full(const QVariantMap& game) {
  return game.value("status").toString() == "full";
}

// Falls back both when the key is missing and when its value does not convert: "3" gives 3, while
// "abc" or no entry gives the fallback.
int number(const QVariantMap& game, const char* key, int fallback) {
  const QVariant value = game.value(key);
  bool ok = false;
  const int n = value.toInt(&ok);
  return value.isValid() && ok ? n : fallback;
}

}  // namespace

QString status_text(const QString& status) {
  if (status == "open") return "Waiting for players";
  if (status == "in_progress") return "In progress (watch)";
  if (status == "full") return "Full";
  return status;
}

BrowseGamesWindow::BrowseGamesWindow(FetchGamesFunction fetch, QWidget* parent) : QDialog(parent) {
  setWindowTitle("Browse Games");
  fetcher_ = new GameListFetcher(std::move(fetch), this);

  auto* layout = new QVBoxLayout(this);
  auto* caption = new QLabel(
      "Public games. Ask to join, and the host admits you. Games in progress can be watched.",
      this);
  caption->setWordWrap(true);
  layout->addWidget(caption);

  table_ = new QTableWidget(0, COLUMNS, this);
  table_->setHorizontalHeaderLabels({"Game", "Status", "Players", "Watching", "Seats"});
  table_->verticalHeader()->setVisible(false);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  for (int column = 1; column < COLUMNS; ++column) {
    table_->horizontalHeader()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
  }
  layout->addWidget(table_, 1);

  status_ = new QLabel(this);
  status_->setWordWrap(true);
  status_->setTextFormat(Qt::PlainText);
  layout->addWidget(status_);

  auto* buttons = new QHBoxLayout;
  join_ = new QPushButton("Request to Join", this);
  // Buttons in a QDialog are auto-default, so a focused one would take over the Enter key. Turning
  // that off for Refresh and Close leaves Enter to this button.
  join_->setDefault(true);
  join_->setEnabled(false);
  refresh_ = new QPushButton("Refresh", this);
  refresh_->setAutoDefault(false);
  close_ = new QPushButton("Close", this);
  close_->setAutoDefault(false);
  buttons->addWidget(join_);
  buttons->addWidget(refresh_);
  buttons->addStretch(1);
  buttons->addWidget(close_);
  layout->addLayout(buttons);

  timer_ = new QTimer(this);
  timer_->setInterval(REFRESH_MS);

  connect(fetcher_, &GameListFetcher::finished, this, &BrowseGamesWindow::show_games);
  connect(timer_, &QTimer::timeout, this, &BrowseGamesWindow::refresh);
  connect(refresh_, &QPushButton::clicked, this, &BrowseGamesWindow::refresh);
  connect(close_, &QPushButton::clicked, this, &QDialog::close);
  connect(join_, &QPushButton::clicked, this, &BrowseGamesWindow::request_join);
  connect(table_, &QTableWidget::cellDoubleClicked, this, &BrowseGamesWindow::request_join);
  connect(table_, &QTableWidget::itemSelectionChanged, this,
          &BrowseGamesWindow::update_join_button);
  setTabOrder(table_, join_);
  setTabOrder(join_, refresh_);
  setTabOrder(refresh_, close_);
  resize(620, 380);
}

// Fetches at once, because the timer's first tick comes only after a full interval.
void BrowseGamesWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  refresh();
  timer_->start();
}

// Stops further ticks only. A fetch already under way still ends in show_games, which fills the
// hidden table.
void BrowseGamesWindow::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  timer_->stop();
}

void BrowseGamesWindow::refresh() {
  // Only show_games clears the flag, so each fetch must end in the finished signal before another
  // can start.
  if (fetching_) return;
  fetching_ = true;
  // With games already listed, the periodic refresh leaves the status line alone.
  if (games_.isEmpty()) status_->setText("Looking for games...");
  fetcher_->fetch();
}

void BrowseGamesWindow::show_games(const GameList& games, const QString& error) {
  fetching_ = false;
  // Must be read before the rows go, since the selection and the maps are lost with them. The
  // session identifies the game because its row may change between fetches.
  const QString selected_session = selected_game().value("session").toString();
  games_ = games;
  table_->setRowCount(0);
  table_->setRowCount(static_cast<int>(games.size()));
  int reselect = -1;
  for (int row = 0; row < games.size(); ++row) {
    const QVariantMap& game = games[row];
    const QString host = game.contains("host") ? game.value("host").toString() : "Player";
    // Missing numbers still give a full row: a game with 5 seats and no max_seats shows "5/12".
    const QStringList cells = {
        QString("%1's game").arg(host),
        status_text(game.value("status").toString()),
        QString("%1/4").arg(number(game, "playing", 0)),
        QString::number(number(game, "watching", 0)),
        QString("%1/%2").arg(number(game, "seats", 0)).arg(number(game, "max_seats", 12)),
    };
    for (int column = 0; column < COLUMNS; ++column) {
      auto* item = new QTableWidgetItem(cells[column]);
      if (is_full(game)) item->setForeground(QBrush(FULL_GAME_TEXT));
      if (column == 0) item->setData(Qt::UserRole, game);
      table_->setItem(row, column, item);
    }
    if (!selected_session.isEmpty() && game.value("session").toString() == selected_session) {
      reselect = row;
    }
  }
  if (reselect >= 0) table_->selectRow(reselect);
  // An error takes precedence over the empty-list text, so a failed fetch does not read as "No
  // public games".
  if (!error.isEmpty()) {
    status_->setText(error);
  } else if (games.isEmpty()) {
    status_->setText("No public games right now.");
  } else {
    status_->clear();
  }
  update_join_button();
}

QVariantMap BrowseGamesWindow::selected_game() const {
  // Selecting a row selects all its cells, so any one of them gives the row; the map itself is in
  // column 0.
  const QList<QTableWidgetItem*> selected = table_->selectedItems();
  if (selected.isEmpty()) return {};
  QTableWidgetItem* first = table_->item(selected.front()->row(), 0);
  return first == nullptr ? QVariantMap() : first->data(Qt::UserRole).toMap();
}

void BrowseGamesWindow::update_join_button() {
  const QVariantMap game = selected_game();
  join_->setEnabled(!game.isEmpty() && !is_full(game));
}

void BrowseGamesWindow::request_join() {
  const QVariantMap game = selected_game();
  // Checked again here because a double click arrives without passing through the button, even
  // when that is disabled.
  if (game.isEmpty() || is_full(game)) return;
  emit join_requested(game.value("session").toString(), game.value("host").toString());
}

}  // namespace quatrane::lobbyui
