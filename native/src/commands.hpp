#pragma once

#include "shell/app.hpp"
#include "shell/ipc.hpp"
#include "shell/json.hpp"

namespace radio_velmora_tray {

struct AppState;

// The application's command handler: false for a name that is not one of the
// seven commands (the invocation is then untouched); otherwise the command
// runs and answers through the invocation's reply exactly once.
bool dispatch_command(const shell::AppHandle &app, shell::Invocation &inv);

// The seven commands. Each gives its answer or the rejection text.
[[nodiscard]] shell::Json get_config();
[[nodiscard]] shell::Json get_metadata(AppState &state);
[[nodiscard]] shell::Result<shell::Json> set_metadata(const shell::AppHandle &app, AppState &state,
                                                      const shell::Invocation &inv);
[[nodiscard]] shell::Result<shell::Json>
set_player_state(const shell::AppHandle &app, AppState &state, const shell::Invocation &inv);
[[nodiscard]] shell::Json show_popup(const shell::AppHandle &app);
[[nodiscard]] shell::Result<shell::Json> open_search(const shell::AppHandle &app,
                                                     const shell::Invocation &inv);
[[nodiscard]] shell::Result<shell::Json> open_site(const shell::AppHandle &app);

} // namespace radio_velmora_tray
