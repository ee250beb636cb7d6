#pragma once

#include <string_view>

#include "shell/error.hpp"

namespace shell::detail {

// Event names are non-empty and made of ASCII letters, digits and "-", "/",
// ":" or "_".
[[nodiscard]] Result<void> check_event_name(std::string_view name);

} // namespace shell::detail
