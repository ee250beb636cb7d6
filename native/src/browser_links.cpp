/*
 * Builds the station site's address from its configured host and passes addresses to the opener
 * plugin held in the app's state.
 */
#include "browser_links.hpp"

#include "shell/plugins/opener.hpp"
#include "station_settings.hpp"

namespace radio_velmora_tray {

std::string station_site_address() {
  return std::string("https://") + station::site_host + "/";
}

shell::Result<void> open_in_browser(const shell::AppHandle &app, std::string_view address) {
  return app.state<shell::plugins::Opener>().open_url(address);
}

} // namespace radio_velmora_tray
