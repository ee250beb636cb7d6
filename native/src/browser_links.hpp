#pragma once

#include <string>
#include <string_view>

#include "shell/app.hpp"
#include "shell/error.hpp"

namespace radio_velmora_tray {

// The station site's home page: "https://" + its host + "/".
[[nodiscard]] std::string station_site_address();

// Opens `address` in the default browser through the opener plugin.
shell::Result<void> open_in_browser(const shell::AppHandle &app, std::string_view address);

inline shell::Result<void> open_station_site(const shell::AppHandle &app) {
  return open_in_browser(app, station_site_address());
}

} // namespace radio_velmora_tray
