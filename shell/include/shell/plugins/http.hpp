#pragma once

#include <memory>

#include "shell/plugin.hpp"

namespace shell::plugins {

// The pages' HTTP client ("plugin:http|fetch", "fetch_send",
// "fetch_read_body", "fetch_cancel", "fetch_cancel_body"), limited to the
// capability grant's URL scope.
[[nodiscard]] std::unique_ptr<Plugin> http();

} // namespace shell::plugins
