/*
 * Percent-encodes bytes for a chosen URL part and decodes "%XX" escapes. in_set decides per byte,
 * and the wider sets add characters to the Query set through recursion. percent_encode then writes
 * upper-case hex.
 */
#include "shell/percent_encoding.hpp"

#include "ascii.hpp"
#include "percent_decode.hpp"

namespace shell {
namespace {

bool is_any_of(unsigned char c, std::string_view bytes) {
  return bytes.find(static_cast<char>(c)) != std::string_view::npos;
}

// Every byte below space or above '~' belongs to every set, including all bytes from 0x7F up.
bool in_set(unsigned char c, PercentEncodeSet set) {
  if (c < 0x20 || c > 0x7e)
    return true;
  switch (set) {
  case PercentEncodeSet::Query:
    return is_any_of(c, " \"#<>");
  case PercentEncodeSet::SpecialQuery:
    return in_set(c, PercentEncodeSet::Query) || c == '\'';
  case PercentEncodeSet::Path:
    return in_set(c, PercentEncodeSet::Query) || is_any_of(c, "?^`{}");
  case PercentEncodeSet::Userinfo:
    return in_set(c, PercentEncodeSet::Path) || is_any_of(c, "/:;=@[\\]|");
  case PercentEncodeSet::PathSegment:
    return is_any_of(c, " \"#%/<>?\\`{}");
  case PercentEncodeSet::Form:
    return !(url::is_alpha(static_cast<char>(c)) || url::is_digit(static_cast<char>(c)) ||
             is_any_of(c, "*-._"));
  }
  return true;
}

} // namespace

std::string percent_encode(std::string_view text, PercentEncodeSet set) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // In the Form set a space becomes "+" instead of "%20"; this test must come before in_set,
    // whose Form set also contains space.
    if (set == PercentEncodeSet::Form && c == ' ') {
      out += '+';
    } else if (in_set(byte, set)) {
      out += '%';
      out += digits[byte >> 4];
      out += digits[byte & 15];
    } else {
      out += c;
    }
  }
  return out;
}

namespace url {

std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The escape needs two more characters, so a "%" in the last two positions stays literal;
    // "%4a" gives "J".
    if (text[i] == '%' && i + 2 < text.size() && is_hex(text[i + 1]) && is_hex(text[i + 2])) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

} // namespace url
} // namespace shell
