#pragma once

#include "embedded/make_web_asset_table.hpp"
#include "shell/context.hpp"

namespace radio_velmora_tray {

// The compiled-in application context around the embedded front end
// (`make_web_asset_table()`, generated from src/ at build time).
[[nodiscard]] shell::AppContext build_app_context(shell::WebAssetTable assets);

} // namespace radio_velmora_tray
