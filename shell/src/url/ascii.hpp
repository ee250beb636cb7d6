/*
 * Character tests and case mapping over plain ASCII byte values, used across the URL code; bytes
 * outside ASCII are neither letters nor digits, and to_lower passes them through unchanged.
 */
#pragma once

// ASCII character classes of the URL code; no locale is involved.

#include <algorithm>
#include <string>
#include <string_view>

namespace shell::url {

[[nodiscard]] inline bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
[[nodiscard]] inline bool is_hex(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
[[nodiscard]] inline bool is_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
[[nodiscard]] inline char to_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
// Meaningful only for characters is_hex accepts: 'B' gives 11 and '7' gives 7.
[[nodiscard]] inline int hex_value(char c) {
  return is_digit(c) ? c - '0' : to_lower(c) - 'a' + 10;
}
[[nodiscard]] inline std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), to_lower);
  return out;
}

} // namespace shell::url
