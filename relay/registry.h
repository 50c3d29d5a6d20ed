// The relay's session registry: which session ids are live, the password
// index and the public list. It sits behind this small interface so that
// several relay instances can later share one in a distributed store; this
// process keeps its own in memory.
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quatrane::relay {

// One line of GET /games. It never holds a password or a player id.
struct PublicListing {
  std::string session;
  std::string host;
  std::string status;  // "open", "in_progress" or "full"
  int playing = 0;
  int watching = 0;
  int seats = 0;
  int max_seats = 0;
  bool operator==(const PublicListing&) const = default;
};

enum class ClaimResult { CLAIMED, ID_IN_USE, PASSWORD_IN_USE };

class SessionRegistry {
 public:
  virtual ~SessionRegistry() = default;
  // Takes the id and, when not empty, the password for a new session, both
  // or neither.
  virtual ClaimResult claim(const std::string& session_id, std::string_view password) = 0;
  // Frees the id and its password and drops its listing.
  virtual void release(const std::string& session_id) = 0;
  // The live session that holds this password.
  virtual std::optional<std::string> find_by_password(std::string_view password) = 0;
  // Adds or replaces the listing of a public session.
  virtual void publish(const PublicListing& listing) = 0;
  virtual std::vector<PublicListing> public_games() = 0;
  virtual std::size_t session_count() = 0;
};

// The registry of one relay process. Passwords are kept only as keyed hashes
// (HMAC-SHA256 under a random key made at start), looked up by hash and
// compared in constant time.
class LocalRegistry final : public SessionRegistry {
 public:
  LocalRegistry();
  ClaimResult claim(const std::string& session_id, std::string_view password) override;
  void release(const std::string& session_id) override;
  std::optional<std::string> find_by_password(std::string_view password) override;
  void publish(const PublicListing& listing) override;
  std::vector<PublicListing> public_games() override;
  std::size_t session_count() override;

  using Digest = std::array<unsigned char, 32>;
  Digest password_digest(std::string_view password) const;

 private:
  struct Entry {
    std::optional<Digest> password;
  };
  std::array<unsigned char, 32> key_{};
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> sessions_;
  std::map<Digest, std::string> by_password_;
  std::map<std::string, PublicListing> listings_;  // ordered by session id
};

}  // namespace quatrane::relay
