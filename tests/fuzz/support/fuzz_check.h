// What every fuzz target checks with: a property that must hold, the input read as text, and a
// reader's result that holds a value or one reason why not (never an empty reason).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace tarvel::fuzz {

// Ends the run when the property does not hold: libFuzzer keeps the input that broke it.
inline void Check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

inline std::string_view InputText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// For results of ok() and error() with a text error (Outcome<T, std::string> and its kin).
template <typename Result>
void CheckValueOrReason(const Result& result) {
  Check(result.ok() || !result.error().empty());
}

}  // namespace tarvel::fuzz
