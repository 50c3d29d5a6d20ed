// The lobby program: the way into network play. Builds the application and
// the lobby, then runs the event loop until the lobby closes.
#include <QApplication>
#include <cstdio>

#include "common/data_folder.h"
#include "common/settings.h"
#include "lobby/core/lobby.h"
#include "lobby/ui/lobby_style.h"

int main(int argc, char* argv[]) {
  using namespace quatrane;
  if (const auto setup = common::setup(); setup.dirs_error) {
    std::fprintf(stderr, "lobby: cannot create the data folder: %s\n",
                 setup.dirs_error.message().c_str());
  }

  QApplication app(argc, argv);
  lobbyui::apply_lobby_style(app, lobbyui::find_assets_dir(QUATRANE_SOURCE_DIR));
  // The lobby decides when it ends: closing a window never quits on its own.
  app.setQuitOnLastWindowClosed(false);

  lobbycore::LobbyConfig config;
  const common::Settings settings = common::load_settings();
  const auto mode = settings.find("network_mode");
  config.network_mode = lobbycore::resolve_network_mode(
      app.arguments(), mode != settings.end() && mode->is_string()
                           ? QString::fromStdString(mode->get<std::string>())
                           : QString());
  config.assets_dir = lobbyui::find_assets_dir(QUATRANE_SOURCE_DIR);

  lobbycore::LobbyPrompter prompter;
  lobbycore::Lobby lobby(std::move(config), prompter);
  QObject::connect(&lobby, &lobbycore::Lobby::lobby_closed, &app, &QApplication::quit,
                   Qt::QueuedConnection);
  lobby.start();
  return app.exec();
}
