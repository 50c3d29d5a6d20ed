// The network side as the shell sees it. The game link fills and drives it;
// until then a game is local.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "rules/types.h"

namespace quatrane::shell {

// Read from the command line ("--network" and its arguments).
struct NetworkSettings {
  bool network_game = false;
  std::optional<std::string> local_player_name;
  // Board letter -> owner name ("AI" for a bot, "" for no owner).
  std::map<rules::Color, std::string> network_board_owners;
  // The board assignments as given, for the game link's own copy.
  nlohmann::ordered_json board_assignments = nlohmann::ordered_json::object();
  std::string server_address;
  bool network_is_host = false;
};

struct NetworkState {
  NetworkSettings settings;
  // The session has paused play; no clicks select and no bot moves.
  bool paused = false;

  bool network_game() const { return settings.network_game; }
};

}  // namespace quatrane::shell
