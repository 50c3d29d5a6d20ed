/*
 * Turns the program's arguments into network settings and console lines, then hands both to the
 * shell in a separate step. parse_command_line touches no shell, so its result can be examined
 * before apply_command_line prints the lines and replaces the settings.
 */
#include "game/shell/command_line.h"

#include <string>

#include "common/game_command_line.h"
#include "game/shell/game_shell.h"

namespace quatrane::shell {

CommandLineResult parse_command_line(const std::vector<std::string>& args) {
  CommandLineResult result;
  const auto parsed = common::parse_game_arguments(args);
  if (!parsed) {
    result.error = true;
    result.log_lines.push_back("ERROR reading network startup data: " + parsed.error());
    return result;  // settings stay at their defaults: a local game
  }
  // The parse succeeded but holds no network arguments: a local game with default settings, no
  // lines and no error.
  if (!parsed.value()) return result;
  const common::GameNetworkArguments& net = *parsed.value();

  NetworkSettings settings;
  settings.network_game = true;
  settings.local_player_name = net.player_name;
  for (const auto& [letter, owner] : net.owners.boards)
    settings.network_board_owners[letter] = owner;
  settings.board_assignments = net.board_assignments;
  settings.server_address = net.server_address;
  settings.network_is_host = net.host;

  result.log_lines.push_back("NETWORK GAME STARTED");
  result.log_lines.push_back("Local player: " + *settings.local_player_name);
  result.log_lines.push_back("Board owners: " +
                             settings.board_assignments.dump(-1, ' ', /*ensure_ascii=*/true));
  result.log_lines.push_back("Server address: " + settings.server_address);
  result.log_lines.push_back(std::string("Host: ") + (settings.network_is_host ? "true" : "false"));
  // Comes last because the lines above still read settings, which is empty of meaning once moved
  // from.
  result.network = std::move(settings);
  return result;
}

void apply_command_line(GameShell& shell, const CommandLineResult& result) {
  for (const auto& line : result.log_lines) shell.console(line);
  shell.network.settings = result.network;
}

}  // namespace quatrane::shell
