#pragma once

#include "shell/app.hpp"
#include "shell/error.hpp"

namespace radio_velmora_tray {

// The setup step: an accessory process with three hidden popup windows and
// the tray icon with its tooltip and menu. Returns the first error met.
[[nodiscard]] shell::Result<void> setup_app(shell::App &app);

} // namespace radio_velmora_tray
