#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace shell::detail {

// Joins pieces of text (GCC 12 has no <format>).
[[nodiscard]] inline std::string cat(std::initializer_list<std::string_view> pieces) {
  std::string out;
  for (const auto piece : pieces)
    out += piece;
  return out;
}

} // namespace shell::detail
