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
#include "common/settings.h"
#include "game/app.h"
#include "game/platform.h"
#include "game/popup_layer.h"
#include "game/shell/ai_turn.h"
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
  const char* v = std::getenv(name);
  return v != nullptr && std::string(v) == "1";
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quatrane;
  const std::vector<std::string> args(argv + 1, argv + argc);

  // 1. Units: the user files (data folders, old replays, one-time migration).
  //    The network link, rules and bot tables need no start-up yet.
  common::setup();
  const auto& paths = common::data_paths();

  // 2. Unhandled errors go to the crash log.
  game::install_crash_handler(paths.logs_dir, args);

  // 3. Console output to the log file: always in a shipped build (it has no
  //    console window), otherwise when the lobby asks for it.
#ifdef QUATRANE_SHIPPED_BUILD
  const bool own_log = true;
#else
  const bool own_log = game::console_redirect_requested();
#endif
  if (own_log) game::redirect_console(paths.logs_dir);

  // 4, 5. Network settings from the command line (defaults: a local game).
  //       Opening the game connection belongs to the network link.
  const game::CommandLineResult cmd = game::parse_command_line(args);
  for (const auto& line : cmd.log_lines) say(line);

  // 6. The data folders once more.
  common::ensure_dirs(paths);

  // 7. Physical pixels on Windows.
  game::declare_dpi_awareness();

  // 8. The media library.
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
    // 9 to 11. Game state, window, state of the other parts, sounds, pictures.
    game::AppConfig config;
    config.frame_stats = env_is_one("QUATRANE_FRAME_STATS");
    std::string error;
    auto app = game::App::create(std::move(config), &error);
    if (!app) {
      std::fprintf(stderr, "Cannot open the game window: %s\n", error.c_str());
      status = 1;
    } else {
      app->shell->network.settings = cmd.network;
      // Menus, popups, game end, records and replay.
      auto popups = game::install_popup_layer(*app, game::records_paths_of(paths));
      popups->records.network_bot_levels = game::network_bot_levels_of(common::get_bot_levels());
      // A replay that never ended left the game it parked: bring it back.
      if (!app->shell->network.network_game()) game::restore_parked_game(popups->records);
      // 10. The bot's turn: a worker searches a copy; the frame takes its answer.
      game::BotContext bots;
      bots.crash_log = [logs = paths.logs_dir, args](std::string_view text) {
        game::write_crash_log(logs, args, text);
      };
      app->hooks.bot_turn = [&bots, &app, &popups] {
        // In a local game the bots wait while a popup is open (the promotion
        // window is the gate's own condition).
        const bool held =
            !app->shell->network.network_game() && game::any_popup_open(popups->popups);
        game::run_bot_turn(*app->shell, bots,
                           {popups->records.replay.has_value(), app->simulation_paused || held});
      };
      // 12. The lobby command reader of a network game, then the loop.
      if (app->shell->network.network_game()) {
        game::start_lobby_command_reader(popups->records.lobby_commands);
      }
      app->run_loop();
      popups.reset();
      say("Quatrane game closed.");
    }
  }
  Mix_Quit();
  TTF_Quit();
  IMG_Quit();
  SDL_Quit();
  return status;
}
