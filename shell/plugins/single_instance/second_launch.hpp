#pragma once

// The second-launch message and the socket it travels on.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell::plugins::detail {

// "/tmp/" + the identifier with "." and "-" as "_" + "_si.sock".
[[nodiscard]] std::string socket_path_for(std::string_view identifier);

struct SecondLaunch {
  std::string cwd;
  std::vector<std::string> args; // program path first
};

// cwd, two NUL bytes, the arguments joined by single NUL bytes.
[[nodiscard]] std::string encode_message(const SecondLaunch &launch);

// Splits at the first pair of NUL bytes; none without one. Text that is not
// valid UTF-8 has each bad sequence replaced by U+FFFD.
[[nodiscard]] std::optional<SecondLaunch> decode_message(std::string_view message);

// `text` with every ill-formed UTF-8 sequence replaced by U+FFFD.
[[nodiscard]] std::string utf8_lossy(std::string_view text);
[[nodiscard]] bool is_utf8(std::string_view text);

} // namespace shell::plugins::detail
