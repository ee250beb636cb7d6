/*
 * Walks UTF-8 text one character at a time through decode_at, which every public function uses to
 * step its offset forward, so counting, cutting and trimming all agree on where characters begin.
 * A bad lead byte, a bad continuation byte or a sequence cut short yields length 1 and U+FFFD.
 * Every step therefore moves at least one byte and every loop ends. Results are views into the
 * input and live only as long as that text.
 */
#include "utf8_text.hpp"

#include <algorithm>

namespace radio_velmora_tray {
namespace {

struct Character {
  std::size_t length; // bytes
  char32_t value;     // U+FFFD for a malformed byte
};

[[nodiscard]] bool is_continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// Decodes the character at `offset` by the rules of RFC 3629 (no overlong
// forms, no surrogates, nothing above U+10FFFF).
[[nodiscard]] Character decode_at(std::string_view text, std::size_t offset) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[offset + i]); };
  const unsigned char lead = byte(0);
  const Character malformed{1, U'\uFFFD'};
  if (lead < 0x80)
    return {1, lead};
  std::size_t length = 0;
  // low and high bound the second byte only: after E0 it must be at least A0 (no overlong forms),
  // after ED at most 9F (no surrogates), after F0 at least 90 and after F4 at most 8F (nothing
  // above U+10FFFF).
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  char32_t value = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return malformed;
  }
  // The size test runs before byte(1) is read, so a truncated sequence never reads past the text;
  // a lone E2 as the last byte gives one malformed character. On any failure only the lead byte is
  // consumed, and the bytes after it are decoded on their own.
  if (text.size() - offset < length || byte(1) < low || byte(1) > high)
    return malformed;
  for (std::size_t i = 1; i < length; ++i) {
    if (!is_continuation(byte(i)))
      return malformed;
    value = (value << 6) | (byte(i) & 0x3F);
  }
  return {length, value};
}

[[nodiscard]] bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

} // namespace

std::size_t count_code_points(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t offset = 0; offset < text.size(); offset += decode_at(text, offset).length)
    ++count;
  return count;
}

std::string_view first_code_points(std::string_view text, std::size_t limit) {
  std::size_t offset = 0;
  // Malformed bytes count toward the limit like any character: a limit of 3 over "a", 0xFF, "b",
  // "c" keeps "a", 0xFF, "b".
  for (std::size_t count = 0; count < limit && offset < text.size(); ++count)
    offset += decode_at(text, offset).length;
  return text.substr(0, offset);
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = text.size();
  std::size_t end = 0;
  // begin ends up at the first non-white character and end just past the last one. For empty or
  // all-white text, begin stays at the size and end at 0, so the result is empty.
  for (std::size_t offset = 0; offset < text.size();) {
    const Character c = decode_at(text, offset);
    if (!is_white_space(c.value)) {
      begin = std::min(begin, offset);
      end = offset + c.length;
    }
    offset += c.length;
  }
  return begin < end ? text.substr(begin, end - begin) : std::string_view{};
}

} // namespace radio_velmora_tray
