/*
 * Runs the chat window, its host controls, the list of people asking to join, and a small floating
 * button that stands in for the window while it is hidden. User actions leave as signals, and the
 * log changes only through add_message. Join requests live in a map keyed by id; each change to it
 * redraws the list and the count on the button, and a timer redraws the list so that waiting times
 * advance. Closing the window only hides it, which brings up the button, and clicking that brings
 * the window back.
 */
#include "lobby/ui/chat_window.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cmath>

namespace quatrane::lobbyui {

namespace {

const QString CHAT_GLYPH = QString::fromUtf8("💬");

}  // namespace

// A steady clock never jumps when the system time is changed, so waiting times stay right. The
// result is in seconds with a fraction, and only differences between two readings mean anything.
SecondsClock steady_seconds_clock() {
  return [] {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
  };
}

ChatButton::ChatButton() : QPushButton(nullptr) {
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setFixedSize(CHAT_BUTTON_SIZE, CHAT_BUTTON_SIZE);
  setToolTip("Chat");
  set_count(0);
}

void ChatButton::set_count(int count) {
  setText(count > 0 ? QString("%1 %2").arg(CHAT_GLYPH).arg(count) : CHAT_GLYPH);
}

// Remembers that the user closed the button, so that ChatWindow::hideEvent does not bring it up
// again.
void ChatButton::closeEvent(QCloseEvent* event) {
  closed_ = true;
  QPushButton::closeEvent(event);
}

ChatWindow::ChatWindow(const QString& player_name, bool is_host, QWidget* parent)
    : QWidget(parent), player_name_(player_name), clock_(steady_seconds_clock()) {
  setWindowTitle("Quatrane Chat");
  auto* layout = new QVBoxLayout(this);

  log_ = new QPlainTextEdit(this);
  log_->setReadOnly(true);
  log_->setFont(QFont("Consolas", 10));
  layout->addWidget(log_, 1);

  auto* message_row = new QHBoxLayout;
  message_ = new QLineEdit(this);
  message_->setPlaceholderText("Type a message...");
  send_ = new QPushButton("Send", this);
  message_row->addWidget(message_, 1);
  message_row->addWidget(send_);
  layout->addLayout(message_row);

  host_row_ = new QWidget(this);
  auto* host_layout = new QHBoxLayout(host_row_);
  host_layout->setContentsMargins(0, 0, 0, 0);
  pause_ = new QPushButton("PAUSE GAME", host_row_);
  sync_ = new QPushButton("SYNC", host_row_);
  end_game_ = new QPushButton("END GAME", host_row_);
  host_layout->addWidget(pause_);
  host_layout->addWidget(sync_);
  host_layout->addWidget(end_game_);
  layout->addWidget(host_row_);

  request_panel_ = new QWidget(this);
  auto* panel_layout = new QVBoxLayout(request_panel_);
  panel_layout->setContentsMargins(0, 6, 0, 0);
  panel_layout->setSpacing(4);
  panel_layout->addWidget(new QLabel("Join requests", request_panel_));
  request_list_ = new QListWidget(request_panel_);
  request_list_->setFont(QFont("Consolas", 10));
  request_list_->setSelectionMode(QAbstractItemView::SingleSelection);
  // Room for about four requests whatever the font: a line spacing of 15 gives 4 * 15 + 12 = 72
  // pixels.
  request_list_->setFixedHeight(request_list_->fontMetrics().lineSpacing() * 4 + 12);
  panel_layout->addWidget(request_list_);
  auto* answer_row = new QHBoxLayout;
  admit_ = new QPushButton("Admit", request_panel_);
  decline_ = new QPushButton("Decline", request_panel_);
  answer_row->addWidget(admit_);
  answer_row->addWidget(decline_);
  panel_layout->addLayout(answer_row);
  // Fixing the height at the size hint keeps the panel in step with panel_added_height, which
  // resizes the window by the same hint.
  request_panel_->setFixedHeight(request_panel_->sizeHint().height());
  request_panel_->hide();
  layout->addWidget(request_panel_);

  chat_button_ = new ChatButton;
  chat_button_->hide();

  request_timer_ = new QTimer(this);
  request_timer_->setInterval(REQUEST_REFRESH_MS);
  request_timer_->start();

  connect(send_, &QPushButton::clicked, this, &ChatWindow::send_message);
  connect(message_, &QLineEdit::returnPressed, this, &ChatWindow::send_message);
  connect(pause_, &QPushButton::clicked, this, &ChatWindow::press_pause);
  connect(sync_, &QPushButton::clicked, this, &ChatWindow::sync_requested);
  connect(end_game_, &QPushButton::clicked, this, &ChatWindow::end_game_requested);
  connect(admit_, &QPushButton::clicked, this, [this] { answer(true); });
  connect(decline_, &QPushButton::clicked, this, [this] { answer(false); });
  connect(request_list_, &QListWidget::itemSelectionChanged, this, [this] {
    const bool selected = !selected_request().isEmpty();
    admit_->setEnabled(selected);
    decline_->setEnabled(selected);
  });
  connect(request_timer_, &QTimer::timeout, this, &ChatWindow::refresh_request_list);
  connect(chat_button_, &QPushButton::clicked, this, &ChatWindow::show_chat);

  setTabOrder(message_, send_);
  setTabOrder(send_, pause_);
  setTabOrder(pause_, sync_);
  setTabOrder(sync_, end_game_);
  setTabOrder(end_game_, request_list_);
  setTabOrder(request_list_, admit_);
  setTabOrder(admit_, decline_);
  setTabOrder(decline_, log_);

  // Has to follow the creation of the list and the chat button: for a guest it clears the
  // requests, which redraws both.
  set_is_host(is_host);
  refresh_request_list();
  resize(CHAT_WIDTH, CHAT_HEIGHT);
}

// The button is a window without a parent, so Qt's parent-child clean-up does not reach it.
ChatWindow::~ChatWindow() {
  delete chat_button_;
}

// Requests already listed keep the time read from the earlier clock, so set the clock before
// adding requests.
void ChatWindow::set_clock(SecondsClock clock) {
  clock_ = std::move(clock);
  refresh_request_list();
}

void ChatWindow::add_message(const QString& text) {
  log_->appendPlainText(text);
}

QString ChatWindow::log_text() const {
  return log_->toPlainText();
}

void ChatWindow::send_message() {
  const QString text = message_->text().trimmed();
  // Blank input sends nothing and stays in the field.
  if (text.isEmpty()) return;
  emit message_sent(text);
  message_->clear();
}

void ChatWindow::set_is_host(bool is_host) {
  is_host_ = is_host;
  host_row_->setVisible(is_host);
  // Losing the host role drops waiting requests without emitting an answer for them.
  if (!is_host) set_join_requests_visible(false);
}

int ChatWindow::panel_added_height() const {
  return request_panel_->sizeHint().height() + layout()->spacing();
}

// The window grows and shrinks by the panel's height so that the log keeps its space. If 150 is
// added, a window of 600 becomes 750 and returns to 600, but shrinking stops at CHAT_HEIGHT. The
// requests_visible_ flag prevents resizing twice for repeated calls, while a call to hide clears
// the requests each time.
void ChatWindow::set_join_requests_visible(bool visible) {
  // Only a host answers requests; a guest's window never shows the panel.
  if (!is_host_) visible = false;
  if (visible && !requests_visible_) {
    requests_visible_ = true;
    request_panel_->show();
    resize(width(), height() + panel_added_height());
  } else if (!visible && requests_visible_) {
    requests_visible_ = false;
    request_panel_->hide();
    resize(width(), std::max(CHAT_HEIGHT, height() - panel_added_height()));
  }
  if (!visible) clear_join_requests();
}

// Emits nothing, so it can follow a pause decided elsewhere without sending a new request.
void ChatWindow::set_game_paused(bool paused) {
  game_paused_ = paused;
  pause_->setText(paused ? "RESUME GAME" : "PAUSE GAME");
}

void ChatWindow::press_pause() {
  if (game_paused_) {
    // The state changes before the signal goes out, so a slot that sets the state itself has the
    // last word.
    set_game_paused(false);
    emit resume_requested();
  } else {
    set_game_paused(true);
    emit pause_requested();
  }
}

void ChatWindow::add_join_request(const QString& request_id, const QString& name,
                                  const QString& role) {
  // An id that is already waiting is replaced, with a new time and order, and so moves to the end
  // of the list.
  join_requests_[request_id] = JoinRequest{name, role, clock_(), next_order_++};
  refresh_request_list();
  update_badge();
}

void ChatWindow::remove_join_request(const QString& request_id) {
  if (!join_requests_.contains(request_id)) return;
  join_requests_.remove(request_id);
  refresh_request_list();
  update_badge();
}

void ChatWindow::clear_join_requests() {
  join_requests_.clear();
  refresh_request_list();
  update_badge();
}

QString ChatWindow::selected_request() const {
  const QList<QListWidgetItem*> selected = request_list_->selectedItems();
  if (selected.isEmpty()) return QString();
  return selected.front()->data(Qt::UserRole).toString();
}

// Rebuilds the list from the map while keeping the chosen request selected by id, since rows shift
// as requests come and go. If that request is gone, the oldest one is selected.
void ChatWindow::refresh_request_list() {
  const QString selected = selected_request();
  {
    // Clearing and refilling would otherwise fire selection signals for a half-built list. The
    // buttons are therefore set by hand after this block.
    const QSignalBlocker blocker(request_list_);
    request_list_->clear();
    const QMap<QString, JoinRequest>& requests = join_requests_;
    QList<QString> ids = requests.keys();
    // Oldest first; the arrival count settles requests of the same moment.
    std::sort(ids.begin(), ids.end(), [&requests](const QString& a, const QString& b) {
      const JoinRequest& ra = *requests.constFind(a);
      const JoinRequest& rb = *requests.constFind(b);
      if (ra.asked_at != rb.asked_at) return ra.asked_at < rb.asked_at;
      return ra.order < rb.order;
    });
    const double now = clock_();
    for (const QString& id : ids) {
      const JoinRequest& request = *requests.constFind(id);
      // Rounds down to whole seconds and never goes below zero: a wait of 125.7 s becomes 125 and
      // shows as 2:05.
      const auto waited = static_cast<qint64>(std::max(0.0, std::floor(now - request.asked_at)));
      const QString text = QString("%1 — %2 — %3:%4")
                               .arg(request.name, request.role)
                               .arg(waited / 60)
                               .arg(waited % 60, 2, 10, QChar('0'));
      auto* item = new QListWidgetItem(text, request_list_);
      item->setData(Qt::UserRole, id);
      if (id == selected) item->setSelected(true);
    }
    if (ids.isEmpty()) {
      auto* item = new QListWidgetItem("No requests", request_list_);
      // Without flags the placeholder cannot be selected, so Admit and Decline stay disabled.
      item->setFlags(Qt::NoItemFlags);
    } else if (request_list_->selectedItems().isEmpty()) {
      request_list_->item(0)->setSelected(true);
    }
    if (!request_list_->selectedItems().isEmpty()) {
      // Moves the keyboard position to the selected row without touching the selection, so arrow
      // keys continue from there.
      request_list_->setCurrentItem(request_list_->selectedItems().front(),
                                    QItemSelectionModel::NoUpdate);
    }
  }
  const bool has_selection = !selected_request().isEmpty();
  admit_->setEnabled(has_selection);
  decline_->setEnabled(has_selection);
}

void ChatWindow::answer(bool admit) {
  const QString id = selected_request();
  if (id.isEmpty()) return;
  // Removed before the signal, so receivers find the request already gone from the list and the
  // count. The id is a local copy and outlives the entry.
  remove_join_request(id);
  if (admit) {
    emit admit_requested(id);
  } else {
    emit decline_requested(id);
  }
}

void ChatWindow::update_badge() {
  chat_button_->set_count(join_request_count());
}

void ChatWindow::show_chat() {
  show();
  raise();
  activateWindow();
  chat_button_->hide();
  update_badge();
}

// The button is a separate window that does not move along with the chat, so it is set to the
// bottom right corner after each move, resize and hide. At x 100 with width 400, a 40 pixel button
// would go to x 460.
void ChatWindow::place_chat_button() {
  chat_button_->move(pos().x() + width() - CHAT_BUTTON_SIZE,
                     pos().y() + height() - CHAT_BUTTON_SIZE);
}

void ChatWindow::closeEvent(QCloseEvent* event) {
  // Ignoring the event keeps the window and its log alive; hide then leads to hideEvent, which
  // shows the button.
  event->ignore();
  hide();
}

void ChatWindow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  place_chat_button();
  if (chat_button_->closed()) return;
  chat_button_->show();
  chat_button_->raise();
}

void ChatWindow::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  place_chat_button();
}

void ChatWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place_chat_button();
}

}  // namespace quatrane::lobbyui
