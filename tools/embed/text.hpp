#pragma once

// Small text helpers shared by the build step's readers of pages and
// stylesheets.

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

namespace rvt::embed {

// Whitespace as HTML and CSS define it: space, tab, line feed, carriage
// return and form feed.
[[nodiscard]] inline bool is_markup_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

[[nodiscard]] inline std::string ascii_lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

} // namespace rvt::embed
