/*
 * Sets up the application-wide look and locates the folder that holds the icon. apply_lobby_style
 * installs the font substitutions, then the style, then a palette derived from that style, and
 * last the window icon. The path from find_assets_dir suits lobby_icon and apply_lobby_style, and
 * an empty path simply means no icon.
 */
#include "lobby/ui/lobby_style.h"

#include <QApplication>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

namespace quatrane::lobbyui {

void install_font_substitutions() {
  QFont::insertSubstitution("Segoe UI", "DejaVu Sans");
  QFont::insertSubstitution("Consolas", "DejaVu Sans Mono");
}

QIcon lobby_icon(const QString& assets_dir) {
  const QString path = QDir(assets_dir).filePath("icon.png");
  // An empty folder is refused explicitly because QDir would take it as the current directory. The
  // existence test matters too, since a QIcon made from a missing file need not be null.
  if (assets_dir.isEmpty() || !QFileInfo::exists(path)) return QIcon();
  return QIcon(path);
}

QString find_assets_dir(const QString& source_dir_hint) {
  QStringList candidates;
  if (QCoreApplication::instance() != nullptr) {
    candidates << QDir(QCoreApplication::applicationDirPath()).filePath("assets");
  }
  if (!source_dir_hint.isEmpty()) candidates << QDir(source_dir_hint).filePath("assets");
  for (const QString& dir : candidates) {
    // A folder counts only if it holds icon.png, so an assets folder without it beside the
    // executable does not hide the one in the source tree.
    if (QFileInfo::exists(QDir(dir).filePath("icon.png"))) return dir;
  }
  return QString();
}

void apply_lobby_style(QApplication& app, const QString& assets_dir) {
  install_font_substitutions();
  QStyle* fusion = QStyleFactory::create("Fusion");
  // The application takes ownership of the style, so it is not deleted here.
  app.setStyle(fusion);
  // The lobby's colours for the active and inactive windows. The disabled
  // group keeps Fusion's grey texts, so a disabled button still looks disabled.
  QPalette palette = fusion != nullptr ? fusion->standardPalette() : QPalette();
  struct RoleColour {
    QPalette::ColorRole role;
    const char* colour;
    bool is_text;
  };
  const RoleColour colours[] = {
      {QPalette::Window, "#F0F0F0", false},
      {QPalette::WindowText, "#000000", true},
      {QPalette::Base, "#FFFFFF", false},
      {QPalette::AlternateBase, "#F5F5F5", false},
      {QPalette::Text, "#000000", true},
      {QPalette::Button, "#E0E0E0", false},
      {QPalette::ButtonText, "#000000", true},
      {QPalette::Highlight, "#3874C8", false},
      {QPalette::HighlightedText, "#FFFFFF", false},
  };
  for (const RoleColour& entry : colours) {
    const QColor colour(entry.colour);
    palette.setColor(QPalette::Active, entry.role, colour);
    palette.setColor(QPalette::Inactive, entry.role, colour);
    // Backgrounds and highlight colours go to the disabled group as well. The entries marked as
    // text are left out, because black there would replace the grey that shows a control is off.
    if (!entry.is_text) palette.setColor(QPalette::Disabled, entry.role, colour);
  }
  app.setPalette(palette);
  const QIcon icon = lobby_icon(assets_dir);
  if (!icon.isNull()) app.setWindowIcon(icon);
}

}  // namespace quatrane::lobbyui
