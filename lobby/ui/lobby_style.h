// The lobby's look in one place: font fall-backs, the Fusion style with the
// lobby palette, the window icon, and the colours the windows share.
#pragma once

#include <QIcon>
#include <QString>

class QApplication;

namespace quatrane::lobbyui {

inline constexpr const char* MAIN_BACKGROUND = "#f0e7d8";
inline constexpr const char* MAIN_BUTTON = "#dfc69c";
inline constexpr const char* MAIN_LABEL = "navy";
inline constexpr int BUTTON_WIDTH = 220;
inline constexpr int BUTTON_HEIGHT = 40;
inline constexpr int TITLE_BAR_HEIGHT = 32;

// "Segoe UI" and "Consolas" are the lobby's fonts; where they are missing
// (off Windows) Qt uses DejaVu Sans and DejaVu Sans Mono instead. Call once,
// before any window is made.
void install_font_substitutions();

// Fusion style, the lobby palette and the window icon from assets_dir/icon.png.
// Also installs the font substitutions.
void apply_lobby_style(QApplication& app, const QString& assets_dir);

// The icon from assets_dir/icon.png (a null icon when the file is missing).
QIcon lobby_icon(const QString& assets_dir);

// The assets folder: beside the executable, else in the source tree given at
// build time (development runs), else empty.
QString find_assets_dir(const QString& source_dir_hint = QString());

}  // namespace quatrane::lobbyui
