#pragma once

// Writing freedesktop.org Desktop Entry files.

#include <string>
#include <string_view>
#include <vector>

namespace shell::gtk {

// A value of type string: backslash, newline, tab and carriage return
// escaped, and a leading space kept as "\s".
[[nodiscard]] std::string escape_string_value(std::string_view value);

// The Exec key's value for running `program` with `args`: each argument
// quoted where it holds a reserved character, "%" doubled so that no field
// code is seen, then escaped as a string value.
[[nodiscard]] std::string exec_value(std::string_view program,
                                     const std::vector<std::string> &args);

// A start-at-login entry that runs `program` with `args`, listed as `name`.
[[nodiscard]] std::string autostart_entry(std::string_view name, std::string_view program,
                                          const std::vector<std::string> &args);

} // namespace shell::gtk
