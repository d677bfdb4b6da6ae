/*
 * Decides whether a request's Authorization header lets it in. The header is decoded into a name
 * and password, these are digested together with the hash to check against, and the digest looks
 * up an earlier result; bcrypt runs when there is none. The user map is const and read without a
 * lock, while the kept results and the run count are shared between threads under one mutex.
 */
#include "cli/exporter/basic_auth.h"

#include <crypt.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <memory>
#include <utility>
#include <vector>

namespace tarvel::cli {
namespace {

// A hash of a password nobody has, checked for names that have no hash: an unknown name then
// takes as long as a wrong password, and the time of the answer does not tell which names exist.
constexpr const char* kUnknownNameHash =
    "$2y$10$abcdefghijklmnopqrstuu9Bb/PFHuplABXpkbd.1Dpx.uxnyXgt2";

// The zero bytes mark where each part ends, so that name "ab" with hash "c" does not give the same
// input as "a" with "bc". An empty result means that the digest failed; Check then neither looks
// up nor keeps a result.
std::string Digest(const std::string& name, const std::string& hash, const std::string& password) {
  std::string input = name;
  input += '\0';
  input += hash;
  input += '\0';
  input += password;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(input.data(), input.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    return {};
  }
  // The input holds a copy of the password, so it is wiped before the string's memory is released.
  OPENSSL_cleanse(input.data(), input.size());
  return std::string(reinterpret_cast<const char*>(digest), length);
}

}  // namespace

std::optional<Credentials> ParseBasicAuthorization(std::string_view header) {
  constexpr std::string_view kScheme = "Basic ";
  if (header.size() <= kScheme.size() || header.substr(0, kScheme.size()) != kScheme) {
    return std::nullopt;
  }
  std::string_view encoded = header.substr(kScheme.size());
  while (!encoded.empty() && encoded.front() == ' ') {
    encoded.remove_prefix(1);
  }
  while (!encoded.empty() && encoded.back() == ' ') {
    encoded.remove_suffix(1);
  }
  // Base64 comes in groups of four characters. The upper limit bounds the work for one header and
  // keeps the size well within the int that EVP_DecodeBlock takes.
  if (encoded.empty() || encoded.size() % 4 != 0 || encoded.size() > 4096) {
    return std::nullopt;
  }
  for (const char c : encoded) {
    const bool base64 = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=';
    if (!base64) {
      return std::nullopt;
    }
  }
  std::vector<unsigned char> decoded(encoded.size() / 4 * 3 + 1);
  const int length =
      EVP_DecodeBlock(decoded.data(), reinterpret_cast<const unsigned char*>(encoded.data()),
                      static_cast<int>(encoded.size()));
  if (length < 0) {
    return std::nullopt;
  }
  // EVP_DecodeBlock counts the padding's bytes as zeros.
  std::size_t size = static_cast<std::size_t>(length);
  // "YTo=" decodes to 3 bytes, and its one '=' takes the size down to 2, the text "a:". Without
  // this a password would end in zero bytes and not match.
  for (std::size_t i = encoded.size(); i > 0 && encoded[i - 1] == '=' && size > 0; --i) {
    --size;
  }
  const std::string text(reinterpret_cast<const char*>(decoded.data()), size);
  // The first colon ends the name, so a password may contain colons: "ann:x:y" is the name "ann"
  // with the password "x:y".
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos) {
    return std::nullopt;
  }
  return Credentials{text.substr(0, colon), text.substr(colon + 1)};
}

bool BcryptMatches(const std::string& password, const std::string& hash) {
  // crypt_data is large, so it lives on the heap, and make_unique zeroes it, as crypt_r needs
  // before its first use.
  auto data = std::make_unique<crypt_data>();
  const char* result = crypt_r(password.c_str(), hash.c_str(), data.get());
  // On failure crypt_r gives nullptr or a text starting with '*', which no hash starts with.
  const bool matches = result != nullptr && result[0] != '*' &&
                       std::string_view(result).size() == hash.size() &&
                       CRYPTO_memcmp(result, hash.data(), hash.size()) == 0;
  OPENSSL_cleanse(data.get(), sizeof(crypt_data));
  return matches;
}

BasicAuth::BasicAuth(std::map<std::string, std::string> users) : users_(std::move(users)) {}

bool BasicAuth::Admits(const std::optional<std::string>& authorization) {
  if (users_.empty()) {
    return true;
  }
  if (!authorization) {
    return false;
  }
  const std::optional<Credentials> credentials = ParseBasicAuthorization(*authorization);
  return credentials && Check(*credentials);
}

int BasicAuth::bcrypt_runs() const {
  const std::lock_guard lock(mutex_);
  return bcrypt_runs_;
}

bool BasicAuth::Check(const Credentials& credentials) {
  const auto user = users_.find(credentials.name);
  const bool known = user != users_.end();
  const std::string hash = known ? user->second : std::string(kUnknownNameHash);
  const std::string key = Digest(credentials.name, hash, credentials.password);
  {
    const std::lock_guard lock(mutex_);
    // Refusals are kept as well as admissions, so a repeated wrong password is also answered from
    // here while its entry lasts.
    if (const auto kept = checked_.find(key); !key.empty() && kept != checked_.end()) {
      return kept->second;
    }
  }
  // Runs without the mutex so that a slow check does not hold up the others; two threads that miss
  // on the same key may both pay for it. BcryptMatches has to stay the left operand: with known
  // first, an unknown name would skip bcrypt and answer sooner.
  const bool admitted = BcryptMatches(credentials.password, hash) && known;
  const std::lock_guard lock(mutex_);
  ++bcrypt_runs_;
  if (!key.empty()) {
    if (checked_.size() >= kMaxCheckedCredentials) {
      checked_.clear();
    }
    checked_[key] = admitted;
  }
  return admitted;
}

}  // namespace tarvel::cli
