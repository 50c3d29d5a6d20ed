/*
 * Builds the waiting room window and keeps its controls in step with the role, the player list,
 * the board owners and whether a game is running. The setters store what the lobby tells them and
 * then call the update and refresh methods, which derive texts and enabled states from those
 * fields. A choice in a board list goes through choose_owner(), which stores it, redraws and emits
 * a signal. Owners and levels that arrive from outside are put into the lists with signals
 * blocked, so they are not sent back.
 */
#include "lobby/ui/waiting_room.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

#include "common/log.h"
#include "lobby/ui/widget_parts.h"

namespace quatrane::lobbyui {

namespace {

constexpr int LABEL_PADDING = 10;  // left and right, as in the styles below
constexpr const char* EMPTY_LABEL_STYLE =
    "background-color: #F3F3F3; border: 1px solid #CCCCCC; border-radius: 8px;"
    " padding-left: 10px; padding-right: 10px; color: #777777; font-size: 14px;"
    " font-weight: normal;";
constexpr const char* FILLED_LABEL_STYLE =
    "background-color: #FFFFFF; border: 1px solid #AAAAAA; border-radius: 8px;"
    " padding-left: 10px; padding-right: 10px; color: #222222; font-size: 14px;"
    " font-weight: 500;";

struct BadgeColours {
  const char* background;
  const char* letter;
};

// Rows follow the order of ROOM_BOARDS, and default stands for the fourth row. Reordering the
// boards means reordering these cases too.
BadgeColours badge_colours(int row) {
  switch (row) {
    case 0:
      return {"#F2F2F2", "#202020"};  // W
    case 1:
      return {"#202020", "#FFFFFF"};  // B
    case 2:
      return {"#C83C3C", "#FFFFFF"};  // R
    default:
      return {"#3C9B55", "#FFFFFF"};  // G
  }
}

// Pads with a zero to at least two digits in base 10: 7 gives "07" and 12 gives "12".
QString two_digits(int number) {
  return QString("%1").arg(number, 2, 10, QChar('0'));
}

// Labels are refreshed on every resize; a style sheet set again would
// re-polish the label each time.
void set_style(QLabel* label, const char* style) {
  if (label->styleSheet() != QLatin1String(style)) label->setStyleSheet(style);
}

// Turns a stored owner into what people read. An empty owner means that nobody has the board,
// which is also what a board absent from the map yields.
QString owner_text(const QString& owner) {
  if (owner == BOT_OWNER) return "Bot";
  if (owner.isEmpty()) return UNASSIGNED;
  return owner;
}

}  // namespace

WaitingRoom::WaitingRoom(QWidget* parent) : QWidget(parent) {
  setWindowTitle("Waiting Room");
  auto* layout = new QVBoxLayout(this);

  auto* title = new QLabel("QUATRANE", this);
  title->setAlignment(Qt::AlignCenter);
  title->setFont(QFont("Segoe UI", 28, QFont::Bold));
  layout->addWidget(title);
  auto* subtitle = new QLabel("Waiting Room", this);
  subtitle->setAlignment(Qt::AlignCenter);
  layout->addWidget(subtitle);
  layout->addWidget(sunken_line(this));

  // Names and texts come from other players and the server: never rich text.
  host_label_ = new QLabel("Host: Waiting...", this);
  host_label_->setTextFormat(Qt::PlainText);
  layout->addWidget(host_label_);

  auto* connected = new QLabel("CONNECTED", this);
  connected->setAlignment(Qt::AlignCenter);
  layout->addWidget(connected);
  auto* players = new QGridLayout;
  players->setHorizontalSpacing(20);
  players->setVerticalSpacing(6);
  for (int i = 0; i < MAX_LISTED_PLAYERS; ++i) {
    auto* label = new QLabel(this);
    label->setMinimumHeight(34);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Long names are shortened to the column rather than widening the window.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    player_labels_[i] = label;
    // Fills column by column, four to a column: label 5 lands in row 1 of column 1.
    players->addWidget(label, i % 4, i / 4);
  }
  // The labels ask for no width of their own, so equal stretch is what makes the three columns
  // equally wide.
  for (int column = 0; column < 3; ++column) players->setColumnStretch(column, 1);
  layout->addLayout(players);

  layout->addWidget(new QLabel("Board Assignments", this));
  for (int row = 0; row < 4; ++row) {
    const QString board = ROOM_BOARDS[row];
    auto* line = new QHBoxLayout;
    line->setSpacing(0);
    auto* badge = new QLabel(board, this);
    badge->setFixedSize(42, 42);
    badge->setAlignment(Qt::AlignCenter);
    const BadgeColours colours = badge_colours(row);
    badge->setStyleSheet(QString("background-color: %1; color: %2; border: 2px solid #555555;"
                                 " border-radius: 10px; font-family: \"Segoe UI\";"
                                 " font-size: 20px; font-weight: bold;")
                             .arg(colours.background, colours.letter));
    badges_[row] = badge;
    line->addWidget(badge);
    line->addSpacing(10);

    auto* owner = new QLabel(UNASSIGNED, this);
    owner->setTextFormat(Qt::PlainText);
    owner_labels_[row] = owner;
    line->addWidget(owner, 1);
    line->addSpacing(8);

    auto* combo = new QComboBox(this);
    combo->setMinimumWidth(170);
    // A long name must not widen the window; the open list shows it whole.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(16);
    // Unassigned has to stay the first item, because the code that sets these lists falls back to
    // index 0 when it finds no match.
    combo->addItem(UNASSIGNED, UNASSIGNED);
    combo->addItem("Bot", BOT_OWNER);
    combo->setEnabled(false);
    board_combos_[row] = combo;
    line->addWidget(combo);
    line->addSpacing(8);

    auto* level = new QComboBox(this);
    level->setFixedWidth(80);
    level->setToolTip("Bot level");
    level->addItem("Easy", "easy");
    level->addItem("Hard", "hard");
    level->setEnabled(false);
    level_combos_[row] = level;
    line->addWidget(level);
    layout->addLayout(line);

    // Connected after the items are added, since adding the first one already changes the index.
    // The signal also fires for changes made by code, so the methods that set these lists block it
    // first.
    connect(combo, &QComboBox::currentIndexChanged, this, [this, row](int index) {
      choose_owner(row, board_combos_[row]->itemData(index).toString());
    });
    connect(level, &QComboBox::currentIndexChanged, this, [this, row](int index) {
      emit bot_level_changed(ROOM_BOARDS[row], level_combos_[row]->itemData(index).toString());
    });
  }

  layout->addWidget(sunken_line(this));
  status_label_ = new QLabel("Waiting for players...", this);
  status_label_->setTextFormat(Qt::PlainText);
  status_label_->setWordWrap(true);
  layout->addWidget(status_label_);

  button_grid_ = new QGridLayout;
  start_ = new QPushButton("Start Game", this);
  resume_ = new QPushButton("Resume", this);
  sync_ = new QPushButton("Sync", this);
  save_ = new QPushButton("Save Game", this);
  load_ = new QPushButton("Load Game", this);
  leave_ = new QPushButton("Leave", this);
  // Leave is left out on purpose: a player can go before the role is known.
  for (QPushButton* button : {start_, resume_, sync_, save_, load_}) button->setEnabled(false);
  layout->addLayout(button_grid_);
  layout_buttons();

  connect(leave_, &QPushButton::clicked, this, &WaitingRoom::leave_requested);
  connect(start_, &QPushButton::clicked, this, &WaitingRoom::start_requested);
  connect(resume_, &QPushButton::clicked, this, &WaitingRoom::resume_requested);
  connect(sync_, &QPushButton::clicked, this, &WaitingRoom::sync_requested);
  connect(save_, &QPushButton::clicked, this, &WaitingRoom::save_requested);
  connect(load_, &QPushButton::clicked, this, &WaitingRoom::load_requested);

  refresh_player_labels();
  resize(700, 450);
}

// Remembers the pause for closeEvent() and sets Leave afresh, so an earlier set_leave_enabled()
// does not outlast the next call.
void WaitingRoom::show_room(bool from_pause) {
  from_pause_ = from_pause;
  leave_->setEnabled(!from_pause);
  show();
}

void WaitingRoom::set_leave_enabled(bool enabled) {
  leave_->setEnabled(enabled);
}

void WaitingRoom::set_is_host(bool is_host) {
  is_host_ = is_host;
  // Tells a known guest from a role not yet set; in both cases is_host_ is false, but the button
  // grid differs.
  role_set_ = true;
  for (QPushButton* button : {start_, resume_, sync_, load_}) button->setVisible(is_host);
  for (QComboBox* combo : board_combos_) {
    combo->setVisible(is_host);
    combo->setEnabled(is_host);
  }
  resume_->setEnabled(is_host);
  sync_->setEnabled(is_host);
  update_level_combos();
  update_save_load_buttons();
  update_start_button();
  layout_buttons();
}

// Takes all six buttons out first, so none keeps a cell from the other role's grid. This moves
// layout cells only: the buttons stay children of the window, and set_is_host() decides which are
// visible.
void WaitingRoom::layout_buttons() {
  for (QPushButton* button : {start_, resume_, sync_, save_, load_, leave_}) {
    button_grid_->removeWidget(button);
  }
  if (!role_set_ || is_host_) {
    button_grid_->addWidget(start_, 0, 0);
    button_grid_->addWidget(resume_, 0, 1);
    button_grid_->addWidget(sync_, 0, 2);
    button_grid_->addWidget(save_, 1, 0);
    button_grid_->addWidget(load_, 1, 1);
    button_grid_->addWidget(leave_, 1, 2);
  } else {
    button_grid_->addWidget(save_, 0, 0);
    button_grid_->addWidget(leave_, 0, 1);
  }
}

void WaitingRoom::set_players(const QStringList& names) {
  player_names_ = names;
  refresh_player_labels();
  update_board_choices();
}

// Shortens only the name, so the place number and the watching mark stay readable. The space is
// the label width less padding and border on both sides and less prefix and suffix: a 210 pixel
// label with 110 pixels of those leaves 210 - 22 - 110 = 78. A negative result counts as 0.
QString WaitingRoom::fitted_name(const QLabel* label, const QString& prefix, const QString& name,
                                 const QString& suffix) const {
  // Until the window is laid out the labels have no real width yet; the
  // resize that comes with showing fits the names again.
  if (!isVisible()) return name;
  const QFontMetrics metrics(label->font());
  const int room =
      label->width() - 2 * (LABEL_PADDING + 1) - metrics.horizontalAdvance(prefix + suffix);
  return metrics.elidedText(name, Qt::ElideRight, std::max(room, 0));
}

void WaitingRoom::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  refresh_player_labels();
}

void WaitingRoom::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The window counts as visible by now, so names that were set while it was hidden are fitted
  // here even if no resize follows.
  refresh_player_labels();
}

void WaitingRoom::refresh_player_labels() {
  for (int i = 0; i < MAX_LISTED_PLAYERS; ++i) {
    QLabel* label = player_labels_[i];
    if (i < player_names_.size()) {
      const QString& name = player_names_[i];
      const QString prefix = QString("●  %1  ").arg(two_digits(i + 1));
      const QString suffix = game_in_progress_ && !owns_board(name) ? "  (watching)" : "";
      // The style goes on before the text because it sets the font that fitted_name() measures
      // with.
      set_style(label, FILLED_LABEL_STYLE);
      label->setText(prefix + fitted_name(label, prefix, name, suffix) + suffix);
      // The tooltip holds the whole name, whatever the label had to cut.
      label->setToolTip(name);
    } else {
      label->setText(QString("○  %1  Empty").arg(two_digits(i + 1)));
      set_style(label, EMPTY_LABEL_STYLE);
      label->setToolTip(QString());
    }
  }
}

bool WaitingRoom::owns_board(const QString& name) const {
  for (const char* board : ROOM_BOARDS) {
    if (board_assignments_.value(board) == name) return true;
  }
  return false;
}

// Rebuilds the four lists after the players changed and restores each choice by its data, since
// positions shift: with Ann and Bob listed Bob is item 3, and once Ann has gone he is item 2.
void WaitingRoom::update_board_choices() {
  // Freed rows are only collected here and handled after the loop, when all four lists are
  // complete again, because choose_owner() emits a signal.
  QList<int> freed;
  for (int row = 0; row < 4; ++row) {
    QComboBox* combo = board_combos_[row];
    const QVariant remembered = combo->currentData();
    {
      // Clearing and refilling changes the current index several times. Unblocked, each change
      // would reach choose_owner() and overwrite the stored owner.
      const QSignalBlocker blocker(combo);
      combo->clear();
      combo->addItem(UNASSIGNED, UNASSIGNED);
      combo->addItem("Bot", BOT_OWNER);
      for (int i = 0; i < player_names_.size(); ++i) {
        combo->addItem(QString("%1 — %2").arg(two_digits(i + 1), player_names_[i]),
                       player_names_[i]);
      }
      const int index = remembered.isValid() ? combo->findData(remembered) : -1;
      if (index >= 0) {
        combo->setCurrentIndex(index);
      } else {
        combo->setCurrentIndex(0);
        const QString data = remembered.toString();
        // Only a player who is gone frees a board. Unassigned and the bot are not tied to the
        // player list.
        if (remembered.isValid() && data != UNASSIGNED && data != BOT_OWNER) freed << row;
      }
    }
  }
  // A guest's list has fallen back to Unassigned, but the stored owner stays until the session
  // sends new assignments.
  if (!is_host_) return;
  // The session has to learn that these boards are free now.
  for (int row : freed) choose_owner(row, UNASSIGNED);
}

// Serves both the host's own choice and boards freed by a departing player. The signal goes out
// last, so a listener finds labels, buttons and stored owners already up to date.
void WaitingRoom::choose_owner(int row, const QString& data) {
  const QString owner = data == UNASSIGNED ? QString() : data;
  const QString board = ROOM_BOARDS[row];
  board_assignments_[board] = owner;
  show_owner(row);
  // Must run before update_start_button(), which reads the flag computed here.
  update_all_assigned();
  update_start_button();
  refresh_player_labels();
  update_level_combos();
  emit board_assignment_changed(board, owner);
}

void WaitingRoom::show_owner(int row) {
  owner_labels_[row]->setText(owner_text(board_assignments_.value(ROOM_BOARDS[row])));
}

// One board without an owner is enough to clear the flag, and a board absent from the map counts
// as having none.
void WaitingRoom::update_all_assigned() {
  all_boards_assigned_ = true;
  for (const char* board : ROOM_BOARDS) {
    if (board_assignments_.value(board).isEmpty()) all_boards_assigned_ = false;
  }
}

void WaitingRoom::set_board_assignments(const QString& message) {
  const QStringList parts = message.split('|');
  QMap<QString, QString> assignments;
  // Part 0 is the heading and is not checked; after it board and owner alternate.
  // "BOARD_ASSIGNMENTS|W|Ann|B" has four parts, so W gets Ann and the lone B is skipped. Unknown
  // board names are passed over, and a board named twice keeps the later owner.
  for (qsizetype i = 1; i + 1 < parts.size(); i += 2) {
    for (const char* board : ROOM_BOARDS) {
      if (parts[i] == board) assignments[board] = parts[i + 1];
    }
  }
  // Replaces the old owners whole, so a board the message does not name ends up without one.
  board_assignments_ = assignments;
  for (int row = 0; row < 4; ++row) {
    show_owner(row);
    QComboBox* combo = board_combos_[row];
    const QString owner = board_assignments_.value(ROOM_BOARDS[row]);
    // Without the blocker, setting the list would run choose_owner() and send the session's own
    // assignment back to it.
    const QSignalBlocker blocker(combo);
    const int index = owner.isEmpty() ? -1 : combo->findData(owner);
    // An owner who is not in the player list leaves the choice at Unassigned, while the label set
    // above still shows the name.
    combo->setCurrentIndex(index >= 0 ? index : 0);
  }
  update_all_assigned();
  update_level_combos();
  update_start_button();
  refresh_player_labels();
}

// Start needs the host role, four owners and no running game. The status line is written for a
// host only, so a guest keeps the text from set_status(), while a host's is replaced on the next
// call.
void WaitingRoom::update_start_button() {
  start_->setEnabled(is_host_ && all_boards_assigned_ && !game_in_progress_);
  if (!is_host_) return;
  if (game_in_progress_) {
    status_label_->setText("Game in progress.");
  } else if (all_boards_assigned_) {
    status_label_->setText("All boards assigned. Ready to start.");
  } else {
    status_label_->setText("Waiting for board assignments...");
  }
}

void WaitingRoom::update_level_combos() {
  for (int row = 0; row < 4; ++row) {
    QComboBox* level = level_combos_[row];
    level->setVisible(is_host_);
    // A level matters only where the bot plays. The chosen level stays in the list while it is
    // disabled and is there again when the bot gets the board back.
    level->setEnabled(is_host_ && board_assignments_.value(ROOM_BOARDS[row]) == BOT_OWNER);
  }
}

void WaitingRoom::set_bot_levels(const QMap<QString, QString>& levels) {
  for (int row = 0; row < 4; ++row) {
    QComboBox* level = level_combos_[row];
    // A board missing from the map or a level the list does not know gives -1, and the first item,
    // Easy, is chosen.
    const int index = level->findData(levels.value(ROOM_BOARDS[row]));
    const QSignalBlocker blocker(level);
    level->setCurrentIndex(index >= 0 ? index : 0);
  }
}

void WaitingRoom::update_save_load_buttons() {
  save_->setEnabled(game_in_progress_);
  load_->setEnabled(game_in_progress_ && is_host_);
}

void WaitingRoom::set_game_in_progress(bool in_progress) {
  game_in_progress_ = in_progress;
  update_start_button();
  // Starting or ending a game adds or removes the watching mark on players without a board.
  refresh_player_labels();
  update_save_load_buttons();
}

void WaitingRoom::set_host_name(const QString& name) {
  host_label_->setText("Host: " + name);
}

void WaitingRoom::set_status(const QString& text) {
  status_label_->setText(text);
}

QString WaitingRoom::status() const {
  return status_label_->text();
}

void WaitingRoom::host_left() {
  common::log(common::LOBBY, "Host has left the game.");
  host_label_->setText("Host: None");
  // Owners go first: with no owners left, emptying the player list frees no
  // board, so a host's own window sends nothing to a session it is leaving.
  set_board_assignments("BOARD_ASSIGNMENTS|W||B||R||G|");
  // Also empties the board lists down to Unassigned and Bot. The role and the game flag are left
  // as they were.
  set_players({});
  // Hidden before the signal goes out, so listeners to leave_requested find the window already
  // gone.
  hide();
  emit leave_requested();
}

// Permission to close outranks the pause. Otherwise the event is refused: from a pause the window
// just hides, and else it stays open and asks to leave, so that the lobby decides when it goes.
void WaitingRoom::closeEvent(QCloseEvent* event) {
  if (allow_close_) {
    event->accept();
    return;
  }
  event->ignore();
  if (from_pause_) {
    hide();
  } else {
    emit leave_requested();
  }
}

}  // namespace quatrane::lobbyui
