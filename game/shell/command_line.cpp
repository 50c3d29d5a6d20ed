#include "game/shell/command_line.h"

#include <algorithm>
#include <string>

#include "game/shell/game_shell.h"

namespace quatrane::game {

using nlohmann::ordered_json;

namespace {

constexpr std::string_view NETWORK_FLAG = "--network";
constexpr std::string_view HOST_ROLE = "--host";
constexpr std::size_t NETWORK_ARGUMENTS = 4;  // name, assignments, address, role

// Reads the board assignments; answers an error text, empty when fine.
std::string read_board_owners(const std::string& text, NetworkSettings& settings) {
  ordered_json parsed = ordered_json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return "board assignments are not valid JSON: " + text;
  if (!parsed.is_object()) return "board assignments are not a JSON object: " + text;
  std::map<rules::Color, std::string> owners;
  for (const auto& [key, value] : parsed.items()) {
    if (!value.is_string() && !value.is_null()) {
      return "owner of board " + key + " is not a name";
    }
    if (key.size() != 1 ||
        std::find(rules::BOARDS.begin(), rules::BOARDS.end(), key[0]) == rules::BOARDS.end()) {
      continue;  // not a board; the game link may still read its own copy
    }
    owners[key[0]] = value.is_string() ? value.get<std::string>() : std::string();
  }
  settings.network_board_owners = std::move(owners);
  settings.board_assignments = std::move(parsed);
  return {};
}

}  // namespace

CommandLineResult parse_command_line(const std::vector<std::string>& args) {
  CommandLineResult result;
  const auto flag = std::find(args.begin(), args.end(), NETWORK_FLAG);
  if (flag == args.end()) return result;

  const auto following = static_cast<std::size_t>(args.end() - flag - 1);
  std::string error;
  NetworkSettings settings;
  if (following < NETWORK_ARGUMENTS) {
    error = "expected " + std::to_string(NETWORK_ARGUMENTS) + " arguments after --network, got " +
            std::to_string(following);
  } else {
    error = read_board_owners(*(flag + 2), settings);
  }
  if (!error.empty()) {
    result.error = true;
    result.log_lines.push_back("ERROR reading network startup data: " + error);
    return result;  // settings stay at their defaults: a local game
  }

  settings.network_game = true;
  settings.local_player_name = *(flag + 1);
  settings.server_address = *(flag + 3);
  settings.network_is_host = *(flag + 4) == HOST_ROLE;

  result.log_lines.push_back("NETWORK GAME STARTED");
  result.log_lines.push_back("Local player: " + *settings.local_player_name);
  result.log_lines.push_back("Board owners: " +
                             settings.board_assignments.dump(-1, ' ', /*ensure_ascii=*/true));
  result.log_lines.push_back("Server address: " + settings.server_address);
  result.log_lines.push_back(std::string("Host: ") + (settings.network_is_host ? "true" : "false"));
  result.network = std::move(settings);
  return result;
}

void apply_command_line(GameShell& shell, const CommandLineResult& result) {
  for (const auto& line : result.log_lines) shell.console(line);
  shell.network.settings = result.network;
}

}  // namespace quatrane::game
