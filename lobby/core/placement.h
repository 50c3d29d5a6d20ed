// Placing the lobby's windows on the primary screen's available area.
#pragma once

#include <QRect>

class QWidget;

namespace quatrane::lobbycore {

inline constexpr int TITLE_BAR_HEIGHT = 32;

// Moves the widget to (x, y), shrinking it where its minimum size allows and
// shifting it so that it and its title bar fit the area.
void fit_on_screen(QWidget& widget, int x, int y, const QRect& area);
void fit_on_screen(QWidget& widget, int x, int y);  // the primary screen's area

// Where position_session_windows puts the windows, for the given area and sizes.
struct SessionPlacement {
  QPoint lobby;  // the main window and the waiting room
  QPoint chat;
  QPoint debug;
};
SessionPlacement session_placement(const QRect& area, const QSize& main_size,
                                   const QSize& chat_size);

// The primary screen's available area (empty without a screen).
QRect available_area();

}  // namespace quatrane::lobbycore
