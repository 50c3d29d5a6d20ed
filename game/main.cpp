// QuatraneGame: start-up in its order, then the frame loop until the window
// closes or the game ends.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/data_folder.h"
#include "common/paths.h"
#include "common/platform.h"
#include "common/settings.h"
#include "game/app.h"
#include "game/net/session_link.h"
#include "game/platform.h"
#include "game/shell/command_line.h"
#include "game/shell/console_log.h"
#include "game/shell/crash_log.h"
#include "game/shell/replay_mode.h"

namespace {

void say(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

bool env_is_one(const char* name) {
  return quatrane::common::get_env(name) == "1";
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quatrane;
  const std::vector<std::string> args(argv + 1, argv + argc);

  // The units: the user files (data folders, old replays, one-time
  // migration). The network link, rules and bot tables need no start-up yet.
  common::setup();
  const auto& paths = common::data_paths();

  // Unhandled errors go to the crash log.
  shell::install_crash_handler(paths.logs_dir, args);

  // Console output to the log file: always in a shipped build (it has no
  //    console window), otherwise when the lobby asks for it.
#ifdef QUATRANE_SHIPPED_BUILD
  const bool own_log = true;
#else
  const bool own_log = shell::console_redirect_requested();
#endif
  if (own_log) shell::redirect_console(paths.logs_dir);

  // Network settings from the command line (defaults: a local game).
  // Opening the game connection belongs to the network link.
  // Its lines are printed as soon as the game session exists, before the
  // window opens.
  shell::CommandLineResult cmd = shell::parse_command_line(args);

  // The data folders once more.
  common::ensure_dirs(paths);

  // Physical pixels on Windows.
  game::declare_dpi_awareness();

  // The media library.
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_TIMER) != 0) {
    // Without sound the game still plays.
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER) != 0) {
      std::fprintf(stderr, "Cannot start SDL: %s\n", SDL_GetError());
      return 1;
    }
  }
  IMG_Init(IMG_INIT_PNG);
  TTF_Init();

  int status = 0;
  {
    // Game state, window, the state of the other parts, sounds, pictures.
    game::AppConfig config;
    config.frame_stats = env_is_one("QUATRANE_FRAME_STATS");
    config.records = shell::records_paths_of(paths);
    config.command_line = std::move(cmd);
    std::string error;
    auto app = game::App::create(std::move(config), &error);
    if (!app) {
      std::fprintf(stderr, "Cannot open the game window: %s\n", error.c_str());
      status = 1;
    } else {
      shell::GameSession& session = app->session();
      session.records().network_bot_levels = shell::network_bot_levels_of(common::get_bot_levels());
      // The bot worker's engine errors go to the crash log.
      session.bots().crash_log = [logs = paths.logs_dir, args](std::string_view text) {
        shell::write_crash_log(logs, args, text);
      };
      // A replay that never ended left the game it parked: bring it back.
      if (!session.shell().network.network_game()) shell::restore_parked_game(session.records());
      if (session.shell().network.network_game()) {
        // The game connection, the network sections of the frame and the
        // player control from the board owners (the host's bots play from
        // the first frame).
        net::ConnectionOptions options;
        options.port =
            net::lan_port_from_env([](std::string_view line) { say(std::string(line)); });
        options.wake = [wake = app->loop_wake()] { wake->wake(); };
        net::start_network_link(session, std::move(options));
        // The lobby minimises the host's game while paused and brings it back.
        session.records().window_command = [&app](bool minimize) {
          SDL_Window* window = app->video().window();
          if (minimize) {
            SDL_MinimizeWindow(window);
          } else {
            SDL_RestoreWindow(window);
            SDL_RaiseWindow(window);
          }
        };
        // The lobby command reader, then the loop.
        shell::start_lobby_command_reader(session.records().lobby_commands);
      }
      app->run_loop();
      app.reset();
      say("Quatrane game closed.");
    }
  }
  Mix_Quit();
  TTF_Quit();
  IMG_Quit();
  SDL_Quit();
  return status;
}
