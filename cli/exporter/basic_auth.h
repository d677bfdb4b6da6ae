// HTTP basic authentication against the web configuration's bcrypt hashes. bcrypt is slow on
// purpose (a cost of 10 takes tens of milliseconds), so the result of a check is kept: a scraper
// that sends the same name and password every 15 s pays for it once. The cache holds digests of
// what was checked, never a password, and has a bounded size.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tarvel::cli {

// The name and password of an "Authorization: Basic ..." header, or nothing when it is none.
struct Credentials {
  std::string name;
  std::string password;
};
std::optional<Credentials> ParseBasicAuthorization(std::string_view header);

// True when the password gives the bcrypt hash ($2a$, $2b$, $2y$), through libcrypt's crypt_r.
bool BcryptMatches(const std::string& password, const std::string& hash);

class BasicAuth {
 public:
  explicit BasicAuth(std::map<std::string, std::string> users);

  // The Authorization header (nothing when the request had none) lets the request in.
  bool Admits(const std::optional<std::string>& authorization);
  // How many checks paid for bcrypt (for tests of the cache).
  int bcrypt_runs() const;

 private:
  bool Check(const Credentials& credentials);

  const std::map<std::string, std::string> users_;
  mutable std::mutex mutex_;
  std::map<std::string, bool> checked_;  // digest of name, hash and password: the result
  int bcrypt_runs_ = 0;
};

// Results kept at most; when full the cache starts again empty.
inline constexpr std::size_t kMaxCheckedCredentials = 256;

}  // namespace tarvel::cli
