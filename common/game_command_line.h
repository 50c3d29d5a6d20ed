// The game program's command line. A local game has no arguments; the lobby
// starts a network game with
//
//   --network {player name} {board assignments} {server address} --host|--client {session id}
//
// where the board assignments are a JSON object from board letter to owner
// ("AI" for a bot, "" for none) and the server address is a host name or
// address of the LAN session server, or "SESSION:{session id}" for the relay.
// The lobby builds the arguments with make_game_arguments; the game reads them
// with parse_game_arguments.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/protocol.h"
#include "common/result.h"

namespace quatrane::common {

inline constexpr std::string_view NETWORK_FLAG = "--network";
inline constexpr std::string_view HOST_ROLE = "--host";
inline constexpr std::string_view CLIENT_ROLE = "--client";

struct GameNetworkArguments {
  std::string player_name;
  // The owners of the four boards; a board the object does not name, or names
  // with null, has the owner "".
  BoardAssignments owners;
  // The object exactly as it was given (keys and order kept), for the log and
  // the game link's own copy.
  nlohmann::ordered_json board_assignments = nlohmann::ordered_json::object();
  std::string server_address;
  bool host = false;
  // Written by the lobby; the game does not need it. Empty when absent.
  std::string session_id;
};

// The arguments after the program's name, board assignments as compact ASCII
// JSON in the order W, B, R, G.
std::vector<std::string> make_game_arguments(std::string_view player_name,
                                             const BoardAssignments& owners,
                                             std::string_view server_address, bool host,
                                             std::string_view session_id);

// args are the arguments after the program's name. Without "--network" the
// result holds nullopt: a local game. Arguments before "--network" are
// ignored. A failure (fewer than four arguments after the flag, assignments
// that are not a JSON object of names) carries the reason for the log line
// "ERROR reading network startup data: {reason}".
Result<std::optional<GameNetworkArguments>> parse_game_arguments(
    const std::vector<std::string>& args);

}  // namespace quatrane::common
