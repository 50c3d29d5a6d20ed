#include "lobby/ui/lobby_style.h"

#include <QApplication>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QPalette>
#include <QStyleFactory>

namespace quatrane::lobbyui {

void install_font_substitutions() {
  QFont::insertSubstitution("Segoe UI", "DejaVu Sans");
  QFont::insertSubstitution("Consolas", "DejaVu Sans Mono");
}

QIcon lobby_icon(const QString& assets_dir) {
  const QString path = QDir(assets_dir).filePath("icon.png");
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
    if (QFileInfo::exists(QDir(dir).filePath("icon.png"))) return dir;
  }
  return QString();
}

void apply_lobby_style(QApplication& app, const QString& assets_dir) {
  install_font_substitutions();
  app.setStyle(QStyleFactory::create("Fusion"));
  QPalette palette;
  palette.setColor(QPalette::Window, QColor("#F0F0F0"));
  palette.setColor(QPalette::WindowText, QColor("#000000"));
  palette.setColor(QPalette::Base, QColor("#FFFFFF"));
  palette.setColor(QPalette::AlternateBase, QColor("#F5F5F5"));
  palette.setColor(QPalette::Text, QColor("#000000"));
  palette.setColor(QPalette::Button, QColor("#E0E0E0"));
  palette.setColor(QPalette::ButtonText, QColor("#000000"));
  palette.setColor(QPalette::Highlight, QColor("#3874C8"));
  palette.setColor(QPalette::HighlightedText, QColor("#FFFFFF"));
  app.setPalette(palette);
  const QIcon icon = lobby_icon(assets_dir);
  if (!icon.isNull()) app.setWindowIcon(icon);
}

}  // namespace quatrane::lobbyui
