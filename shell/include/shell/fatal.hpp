#pragma once

#include <string_view>

namespace shell {

// Writes the message and a newline to standard error and aborts at once:
// no destructors, no atexit handlers, no clean-up of any kind.
[[noreturn]] void fatal(std::string_view message) noexcept;

} // namespace shell
