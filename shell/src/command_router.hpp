#pragma once

#include <string_view>

#include "shell/platform.hpp"

namespace shell::detail {

struct Runtime;

// Hands a page's {cmd, args} message to whoever owns the command: framework
// commands ("plugin:NAME|COMMAND") after the capability check to the
// built-in event commands or the plugin NAME, every other command to the
// app's command handler. Answers "Command NAME not found" when nobody takes
// it. Remote content may invoke nothing.
void route_invoke(Runtime &runtime, std::string_view label, bool local, const Json &message,
                  WebviewHost::ReplySink sink);

} // namespace shell::detail
