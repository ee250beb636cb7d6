#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace radio_velmora_tray {

// Character-wise operations on UTF-8 text. A malformed byte counts as one
// character of its own, so no input can make them fail or cut a character.

// The number of Unicode scalar values in `text`.
[[nodiscard]] std::size_t count_code_points(std::string_view text);

// The first `limit` characters of `text`; the whole text when it is shorter.
[[nodiscard]] std::string_view first_code_points(std::string_view text, std::size_t limit);

// `text` without the characters of the Unicode White_Space property at
// either end.
[[nodiscard]] std::string_view trim_white_space(std::string_view text);

} // namespace radio_velmora_tray
