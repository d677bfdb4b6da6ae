// How anything that can fail ended: a value, or the one reason there is none. The reason is by
// default the link's fault (how an exchange with the repeater ended, from the wire up), so every
// layer above passes the same vocabulary on and the window can say "Communication failure" while
// tarvelctl or the page say why; a failure that is not the line's (an open the system refused, an
// argument that does not parse) carries a reason type of its own. Portable and header-only: the
// browser build's C++ library has no std::expected.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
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

// The reason of a failed outcome, spelled out where the value and the reason have one type
// (Outcome<std::string, std::string>): return FailWith(reason).
template <typename E>
struct Failed {
  E error;
};
template <typename E>
Failed<std::decay_t<E>> FailWith(E&& error) {
  return {std::forward<E>(error)};
}
inline Failed<std::string> FailWith(const char* text) {
  return {std::string(text)};
}

// A value of type T, or the reason E that kept it from coming.
template <typename T, typename E = LinkFault>
class Outcome {
 public:
  using value_type = T;
  using error_type = E;

  Outcome(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit
  // A reason, where it cannot be taken for a value (else FailWith).
  Outcome(E error)  // NOLINT: implicit
      requires(!std::is_same_v<T, E>)
      : state_(std::in_place_index<1>, std::move(error)) {}
  template <typename F>
  Outcome(Failed<F> failed)  // NOLINT: implicit
      : state_(std::in_place_index<1>, E(std::move(failed.error))) {}
  // A fault of the link by its kind alone (only where E is LinkFault).
  Outcome(Failure failure) : Outcome(E{failure, 0, {}}) {}  // NOLINT: implicit

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  // Only on ok().
  const T& value() const& { return std::get<0>(state_); }
  T& value() & { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const T& operator*() const& { return value(); }
  T& operator*() & { return value(); }
  const T* operator->() const { return &value(); }
  T* operator->() { return &value(); }
  // Only on !ok().
  const E& error() const { return std::get<1>(state_); }
  // The link's fault, where that is the reason.
  const LinkFault& fault() const {
    static_assert(std::is_same_v<E, LinkFault>, "an outcome with a reason of its own");
    return error();
  }
  Failure failure() const { return fault().failure; }

 private:
  std::variant<T, E> state_;
};

// An acknowledgement, or anything that succeeds without a value, carries none.
struct Done {
  friend bool operator==(const Done&, const Done&) = default;
};
using Ack = Outcome<Done>;

}  // namespace tarvel
