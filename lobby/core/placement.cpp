/*
 * Works out where windows go: session_placement only computes starting corners, while
 * fit_on_screen resizes a window to the usable screen area and moves it inside.
 */
#include "lobby/core/placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace quatrane::lobbycore {

QRect available_area() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

void fit_on_screen(QWidget& widget, int x, int y, const QRect& area) {
  const int max_width = area.width();
  const int max_height = area.height() - TITLE_BAR_HEIGHT;
  const QSize hint = widget.minimumSizeHint();
  QSize wanted(std::max(widget.width(), hint.width()), std::max(widget.height(), hint.height()));
  wanted = wanted.boundedTo(QSize(max_width, max_height));
  widget.resize(wanted);
  // A widget may refuse to shrink below its minimum, so the size it really took decides the
  // position.
  const int width = std::max(wanted.width(), widget.width());
  const int height = std::max(wanted.height(), widget.height());
  // The outer max lets the left edge win when the widget is too wide. In an area from 0 to 1000, a
  // width of 300 turns x 900 into 700.
  x = std::max(std::min(x, area.left() + area.width() - width), area.left());
  y = std::max(std::min(y, area.top() + area.height() - height - TITLE_BAR_HEIGHT), area.top());
  widget.move(x, y);
}

void fit_on_screen(QWidget& widget, int x, int y) {
  fit_on_screen(widget, x, y, available_area());
}

namespace {
// Rounds down where C++ rounds toward zero: -3 by 2 gives -2. A window larger than the area makes
// the dividend negative; b must be positive.
int floor_div(int a, int b) {
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}
}  // namespace

SessionPlacement session_placement(const QRect& area, const QSize& main_size,
                                   const QSize& chat_size) {
  SessionPlacement out;
  out.lobby = {area.x() + floor_div(area.width() - main_size.width(), 2),
               area.y() + floor_div(area.height() - main_size.height(), 2) - 200};
  out.chat = {area.x() + 50, area.y() + floor_div(area.height() - chat_size.height(), 2)};
  out.debug = {out.lobby.x(), out.lobby.y() + main_size.height() + 120};
  return out;
}

}  // namespace quatrane::lobbycore
