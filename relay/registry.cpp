/*
 * Keeps three maps in step under one mutex: live session ids, password digests pointing at those
 * ids, and public listings. claim() fills the first two, publish() adds a listing while its id is
 * live, and release() clears a session out of all three. Claims and lookups both hash the password
 * before they take the lock, so hashing does not hold up other callers.
 */
#include "relay/registry.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <random>

namespace quatrane::relay {

LocalRegistry::LocalRegistry() {
  if (RAND_bytes(key_.data(), static_cast<int>(key_.size())) != 1) {
    // No OpenSSL randomness: the operating system's generator still gives a
    // key nobody outside this process knows.
    std::random_device device;
    for (auto& byte : key_) byte = static_cast<unsigned char>(device());
  }
}

// Needs no lock: key_ is written in the constructor and just read afterwards. The same password
// gives the same digest for the life of this object, which is what lets the digest serve as a map
// key.
LocalRegistry::Digest LocalRegistry::password_digest(std::string_view password) const {
  Digest digest{};
  unsigned int size = 0;
  HMAC(EVP_sha256(), key_.data(), static_cast<int>(key_.size()),
       reinterpret_cast<const unsigned char*>(password.data()), password.size(), digest.data(),
       &size);
  return digest;
}

ClaimResult LocalRegistry::claim(const std::string& session_id, std::string_view password) {
  std::optional<Digest> digest;
  if (!password.empty()) digest = password_digest(password);
  std::lock_guard lock(mutex_);
  // Both checks come before the first write, so a refused claim leaves nothing behind to undo.
  if (sessions_.count(session_id)) return ClaimResult::ID_IN_USE;
  if (digest && by_password_.count(*digest)) return ClaimResult::PASSWORD_IN_USE;
  sessions_[session_id] = Entry{digest};
  if (digest) by_password_[*digest] = session_id;
  return ClaimResult::CLAIMED;
}

void LocalRegistry::release(const std::string& session_id) {
  std::lock_guard lock(mutex_);
  const auto it = sessions_.find(session_id);
  if (it == sessions_.end()) return;
  // The entry holds the digest, so the password index is cleared before the entry goes.
  if (it->second.password) by_password_.erase(*it->second.password);
  sessions_.erase(it);
  listings_.erase(session_id);
}

std::optional<std::string> LocalRegistry::find_by_password(std::string_view password) {
  if (password.empty()) return std::nullopt;
  const Digest digest = password_digest(password);
  std::lock_guard lock(mutex_);
  const auto it = by_password_.find(digest);
  if (it == by_password_.end()) return std::nullopt;
  // The map found it by digest; the final say is a constant-time compare.
  if (CRYPTO_memcmp(it->first.data(), digest.data(), digest.size()) != 0) return std::nullopt;
  return it->second;
}

void LocalRegistry::publish(const PublicListing& listing) {
  std::lock_guard lock(mutex_);
  if (!sessions_.count(listing.session)) return;  // ended meanwhile
  listings_[listing.session] = listing;
}

std::vector<PublicListing> LocalRegistry::public_games() {
  std::lock_guard lock(mutex_);
  std::vector<PublicListing> out;
  out.reserve(listings_.size());
  for (const auto& [id, listing] : listings_) out.push_back(listing);
  return out;
}

std::size_t LocalRegistry::session_count() {
  std::lock_guard lock(mutex_);
  return sessions_.size();
}

}  // namespace quatrane::relay
