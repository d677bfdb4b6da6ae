// The result of checking an argument: a value, or the one-line reason why it is refused.
#pragma once

#include <optional>
#include <string>

namespace tarvel::cli {

template <typename T>
struct Checked {
  std::optional<T> value;
  std::string error;
};

}  // namespace tarvel::cli
