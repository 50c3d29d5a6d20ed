/*
 * Builds the lobby's front window and turns button presses and menu choices into signals, leaving
 * the work to whoever connects to them. The exceptions are Settings, which opens its menu here,
 * and Leave, which closes the window. Leave and the close box both pass through closeEvent, so
 * close_requested has a single source. Two stored flags decide together whether Browse Games can
 * be pressed, and the setters may be called in either order.
 */
#include "lobby/ui/main_window.h"

#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "lobby/ui/lobby_style.h"
#include "lobby/ui/widget_parts.h"

namespace quatrane::lobbyui {

MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {
  setWindowTitle("Quatrane: Tessavoro");
  // This sheet also reaches the child widgets. The title, subtitle and status line set their own
  // colour further down, which wins over the general QLabel rule.
  setStyleSheet(QString("QWidget { background-color: %1; }"
                        " QPushButton { background-color: %2; }"
                        " QLabel { color: %3; }")
                    .arg(MAIN_BACKGROUND, MAIN_BUTTON, MAIN_LABEL));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(40, 30, 40, 30);
  layout->setSpacing(12);

  auto* title = new QLabel("QUATRANE", this);
  title->setAlignment(Qt::AlignCenter);
  title->setFont(QFont("Segoe UI", 32, QFont::Bold));
  title->setStyleSheet("color: navy;");
  layout->addWidget(title);

  auto* subtitle = new QLabel("Tessavoro", this);
  subtitle->setAlignment(Qt::AlignCenter);
  QFont subtitle_font("Segoe UI", 20);
  subtitle_font.setItalic(true);
  subtitle->setFont(subtitle_font);
  subtitle->setStyleSheet("color: darkgray;");
  layout->addWidget(subtitle);

  // Adds each button to the layout at once, so the order of the calls below is the order on
  // screen.
  auto add_button = [&](const QString& text) {
    auto* button = new QPushButton(text, this);
    button->setFixedSize(BUTTON_WIDTH, BUTTON_HEIGHT);
    layout->addWidget(button, 0, Qt::AlignHCenter);
    return button;
  };
  host_ = add_button("Host Game");
  join_ = add_button("Join Game");
  browse_ = add_button("Browse Games");
  local_ = add_button("Local Game");
  leave_ = add_button("Leave");
  settings_ = add_button("Settings");
  debug_ = add_button("Show Debug");

  layout->addWidget(sunken_line(this));
  layout->addWidget(sunken_line(this));

  status_ = new QLabel("Status: Ready", this);
  status_->setTextFormat(Qt::PlainText);  // reasons may carry the server's words
  status_->setWordWrap(true);             // and a long one must not widen the window
  status_->setStyleSheet("color: darkgreen;");
  layout->addWidget(status_);

  settings_menu_ = new QMenu(this);
  settings_menu_->setStyleSheet(
      "QMenu::item { padding: 6px 24px; }"
      " QMenu::item:selected { background-color: #2E7D32; color: white; }");
  connect(settings_menu_->addAction("User Name"), &QAction::triggered, this,
          &MainWindow::user_name_requested);
  connect(settings_menu_->addAction("Save Game Management"), &QAction::triggered, this,
          &MainWindow::save_game_management_requested);

  connect(host_, &QPushButton::clicked, this, &MainWindow::host_requested);
  connect(join_, &QPushButton::clicked, this, &MainWindow::join_requested);
  connect(browse_, &QPushButton::clicked, this, &MainWindow::browse_requested);
  connect(local_, &QPushButton::clicked, this, &MainWindow::local_game_requested);
  // Goes through close() and not straight to the signal, so that Leave really closes the window
  // and takes the same path as the close box.
  connect(leave_, &QPushButton::clicked, this, &QWidget::close);
  connect(settings_, &QPushButton::clicked, this, &MainWindow::open_settings_menu);
  connect(debug_, &QPushButton::clicked, this, &MainWindow::debug_toggle_requested);

  resize(700, 450);
}

void MainWindow::set_status(const QString& text) {
  status_->setText(text);
}

QString MainWindow::status() const {
  return status_->text();
}

void MainWindow::set_online_buttons_enabled(bool enabled) {
  // Stored so that a later set_browse_available knows whether the online buttons are on at that
  // moment.
  online_enabled_ = enabled;
  host_->setEnabled(enabled);
  join_->setEnabled(enabled);
  // With browsing unavailable, enabling the online buttons turns on Host Game and Join Game but
  // leaves this one off.
  browse_->setEnabled(enabled && browse_available_);
}

void MainWindow::set_browse_available(bool available) {
  browse_available_ = available;
  // While the online buttons are disabled, availability is only remembered; the button comes on
  // with the next set_online_buttons_enabled(true).
  browse_->setEnabled(online_enabled_ && available);
}

void MainWindow::set_debug_shown(bool shown) {
  // Changes the caption only. The press itself just emits debug_toggle_requested, so the caller
  // must report the debug window's real state here.
  debug_->setText(shown ? "Hide Debug" : "Show Debug");
}

void MainWindow::open_settings_menu() {
  // popup() wants screen coordinates, hence the mapping from the button's own corner. It returns
  // at once, and the choice arrives later through the actions' signals.
  settings_menu_->popup(settings_->mapToGlobal(settings_->rect().bottomLeft()));
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Emitted before the event is accepted, so directly connected slots run while the window is
  // still open. They cannot stop the close, because accept() follows in any case.
  emit close_requested();
  event->accept();
}

}  // namespace quatrane::lobbyui
