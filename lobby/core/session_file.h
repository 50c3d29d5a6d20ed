// session.json: the session this lobby last joined, so that a later start
// knows its session id and player id.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quatrane::lobbycore {

struct SavedSession {
  std::string session_id;
  std::string player_id;  // "HOST" for a host
  std::string player_name;
  bool operator==(const SavedSession&) const = default;
};

struct SessionLoad {
  std::optional<SavedSession> session;  // null: no saved session
  std::string error;                    // set when a file exists but is unusable
};

// A missing file is no session and no error; a file that cannot be read, is
// not JSON or has no text "session_id" is no session with the reason.
SessionLoad load_session(const std::filesystem::path& file);

// Writes the three members (4-space indent, ASCII) through a temporary file
// beside it; the reason on failure, else empty.
std::string save_session(const std::filesystem::path& file, const SavedSession& session);

}  // namespace quatrane::lobbycore
