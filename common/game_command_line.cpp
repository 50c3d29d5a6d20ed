/*
 * Turns the start data of a network game into an argument list and back again. Writing collects
 * the owners in an ordered JSON object, so the boards keep the order they have in the owners'
 * container. Reading finds the flag, counts what follows it and checks the JSON before it copies
 * the other fields by position.
 */
#include "common/game_command_line.h"

#include <algorithm>

#include "common/json_reader.h"

namespace quatrane::common {

using nlohmann::ordered_json;

namespace {

constexpr std::size_t NETWORK_ARGUMENTS = 4;  // name, assignments, address, role

// The owners the object names; an error text for anything but an object of
// names (or nulls).
Result<BoardAssignments> read_owners(const std::string& text, ordered_json* as_given) {
  // as_given is filled only after every entry has passed, so a failure leaves the caller's object
  // as it was.
  std::optional<ordered_json> parsed = parse_json_ordered(text);
  if (!parsed)
    return Result<BoardAssignments>::failure("board assignments are not valid JSON: " + text);
  if (!parsed->is_object()) {
    return Result<BoardAssignments>::failure("board assignments are not a JSON object: " + text);
  }
  BoardAssignments owners;
  for (const auto& [key, value] : parsed->items()) {
    if (!value.is_string() && !value.is_null()) {
      return Result<BoardAssignments>::failure("owner of board " + key + " is not a name");
    }
    if (key.size() != 1) continue;  // not a board; the game link may still read its own copy
    // A null pointer means the letter has no entry, and the key is passed over; a JSON null stores
    // an empty owner.
    if (std::string* owner = owners.owner(key[0])) {
      *owner = value.is_string() ? value.get<std::string>() : std::string();
    }
  }
  *as_given = std::move(*parsed);
  return owners;
}

}  // namespace

std::vector<std::string> make_game_arguments(std::string_view player_name,
                                             const BoardAssignments& owners,
                                             std::string_view server_address, bool host,
                                             std::string_view session_id) {
  ordered_json object = ordered_json::object();
  for (const auto& [letter, owner] : owners.boards) object[std::string(1, letter)] = owner;
  return {std::string(NETWORK_FLAG),
          std::string(player_name),
          object.dump(-1, ' ', /*ensure_ascii=*/true),
          std::string(server_address),
          std::string(host ? HOST_ROLE : CLIENT_ROLE),
          std::string(session_id)};
}

Result<std::optional<GameNetworkArguments>> parse_game_arguments(
    const std::vector<std::string>& args) {
  using Parsed = Result<std::optional<GameNetworkArguments>>;
  const auto flag = std::find(args.begin(), args.end(), NETWORK_FLAG);
  if (flag == args.end()) return std::optional<GameNetworkArguments>();

  // The flag itself is not counted: with the flag and four arguments after it, the distance to the
  // end is 5 and following is 4, just enough.
  const auto following = static_cast<std::size_t>(args.end() - flag - 1);
  if (following < NETWORK_ARGUMENTS) {
    return Parsed::failure("expected " + std::to_string(NETWORK_ARGUMENTS) +
                           " arguments after --network, got " + std::to_string(following));
  }
  GameNetworkArguments out;
  Result<BoardAssignments> owners = read_owners(*(flag + 2), &out.board_assignments);
  if (!owners) return Parsed::failure(owners.error());
  out.owners = std::move(*owners);
  out.player_name = *(flag + 1);
  out.server_address = *(flag + 3);
  // Only the exact host word makes a host; other text in this place gives a client.
  out.host = *(flag + 4) == HOST_ROLE;
  // The fifth argument is optional, and whatever comes after it is ignored.
  if (following > NETWORK_ARGUMENTS) out.session_id = *(flag + 5);
  return std::optional<GameNetworkArguments>(std::move(out));
}

}  // namespace quatrane::common
