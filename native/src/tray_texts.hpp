#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/app.hpp"
#include "shell/json.hpp"
#include "shell/tray.hpp"

namespace radio_velmora_tray {

// Rewrites the tray tooltip from the stored metadata and the playing flag.
void update_tray_tooltip(const shell::AppHandle &app);

// Relabels the show/hide and play/stop entries of the tray menu.
void update_tray_menu_labels(const shell::AppHandle &app);

// The track line of a metadata value: `displayLine`, else `raw`, else empty.
[[nodiscard]] std::string metadata_display_text(const shell::Json &metadata);

// Sends `event` with a null payload to the player page only.
shell::Result<void> emit_to_main(const shell::AppHandle &app, std::string_view event);

[[nodiscard]] bool is_main_window_visible(const shell::AppHandle &app);

[[nodiscard]] std::optional<shell::TrayIcon> main_tray_icon(const shell::AppHandle &app);

} // namespace radio_velmora_tray
