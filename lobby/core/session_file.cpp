/*
 * Loads and saves the joined session as one small JSON object. Loading runs its checks in order
 * and returns at the first that fails, with the reason; saving builds the whole text before
 * handing it to a replacing write.
 */
#include "lobby/core/session_file.h"

#include <nlohmann/json.hpp>
#include <system_error>

#include "common/file_io.h"
#include "common/json_reader.h"

namespace quatrane::lobbycore {

SessionLoad load_session(const std::filesystem::path& file) {
  std::error_code ec;
  // With an error_code, exists() doesn't throw; a path whose status can't be read gives false and
  // counts as no session.
  if (!std::filesystem::exists(file, ec)) return {};
  const auto text = common::read_file(file);
  if (!text) return {std::nullopt, "cannot read " + file.string()};
  std::string why;
  const auto json = common::parse_json(*text, &why);
  if (!json) return {std::nullopt, why};
  if (!json->is_object()) return {std::nullopt, "not a JSON object"};
  SavedSession session;
  const auto text_member = [&](const char* key, std::string& out) {
    const auto it = json->find(key);
    if (it == json->end() || !it->is_string()) return false;
    out = it->get<std::string>();
    return true;
  };
  if (!text_member("session_id", session.session_id) || session.session_id.empty())
    return {std::nullopt, "no session_id"};
  // Results ignored: a missing or non-text value just leaves an empty string.
  text_member("player_id", session.player_id);
  text_member("player_name", session.player_name);
  return {session, {}};
}

std::string save_session(const std::filesystem::path& file, const SavedSession& session) {
  nlohmann::ordered_json json = {{"session_id", session.session_id},
                                 {"player_id", session.player_id},
                                 {"player_name", session.player_name}};
  // With replace, invalid UTF-8 becomes U+FFFD; the default handler would throw.
  const std::string text =
      json.dump(4, ' ', true, nlohmann::ordered_json::error_handler_t::replace) + "\n";
  if (const std::error_code ec = common::write_file_replacing(file, text)) return ec.message();
  return {};
}

}  // namespace quatrane::lobbycore
