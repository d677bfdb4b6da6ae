// How an exchange with the repeater ended, from the wire up: a value, or the one reason there is
// none. Every layer above passes the same vocabulary on, so the window can say "Communication
// failure" and tarvelctl or the page can say why. Portable and header-only: the browser build's
// C++ library has no std::expected.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace tarvel {

enum class Failure : std::uint8_t {
  kNoReply,     // nothing came in any of the windows
  kGarbled,     // bytes came, but no valid reply among them
  kRefused,     // the repeater answered with the refusal code
  kWrongReply,  // only replies with another code came (code holds the last one)
  kLineLost,    // the operating system reported the port gone (reason holds its text)
  kStopped,     // the operator stopped the exchange (Ctrl-C) before a reply came
};

// The refusal code of the repeater's protocol.
inline constexpr std::uint8_t kRefusalCode = 0x7F;

struct LinkFault {
  Failure failure = Failure::kNoReply;
  // kWrongReply: the reply code that came; kLineLost: the system's error code; kStopped: how many
  // times the request went out before the stop (0: never, so the repeater cannot have acted on it)
  int code = 0;
  std::string reason;  // kLineLost: the system's text, where it gave one
  // kGarbled: how many bytes came in all the exchange's windows (0 where a layer above found a
  // valid reply it could not use)
  std::int64_t bytes = 0;
  friend bool operator==(const LinkFault&, const LinkFault&) = default;
};

// A value of type T, or the fault that kept it from coming.
template <typename T>
class Outcome {
 public:
  Outcome(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit
  Outcome(LinkFault fault) : state_(std::in_place_index<1>, std::move(fault)) {}  // NOLINT
  Outcome(Failure failure) : Outcome(LinkFault{failure, 0, {}}) {}  // NOLINT: implicit

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  // Only on ok().
  const T& value() const& { return std::get<0>(state_); }
  T& value() & { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const T& operator*() const& { return value(); }
  const T* operator->() const { return &value(); }
  // Only on !ok().
  const LinkFault& fault() const { return std::get<1>(state_); }
  Failure failure() const { return fault().failure; }

 private:
  std::variant<T, LinkFault> state_;
};

// An acknowledgement carries no value.
struct Done {
  friend bool operator==(const Done&, const Done&) = default;
};
using Ack = Outcome<Done>;

}  // namespace tarvel
