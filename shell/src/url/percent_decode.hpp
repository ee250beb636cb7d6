#pragma once

#include <string>
#include <string_view>

namespace shell::url {

// `text` with every "%XX" of two hex digits turned into its byte; any other
// "%" stays as it is.
[[nodiscard]] std::string percent_decode(std::string_view text);

} // namespace shell::url
