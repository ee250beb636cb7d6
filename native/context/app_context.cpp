#include "app_context.hpp"

#include <utility>

#include "embedded/capability_grant.hpp"
#include "embedded/default_window_icon.hpp"

namespace radio_velmora_tray {
namespace {

// Anything not named here only from the app's own scheme; covers and the
// stream from any HTTPS host; scripts and styles only the shipped files (the
// served policy adds the scripts' hashes); and no connection from a page
// except to the app's own scheme: outside requests go through the HTTP plugin.
constexpr char content_security_policy[] =
    "default-src 'self'; img-src 'self' https: data:; media-src https:; "
    "script-src 'self'; style-src 'self'; connect-src app:";

shell::Identity identity() {
  return {
      .product_name = "Radio Velmora Tray",
      .version = "2.0.0",
      .identifier = "pl.radiovelmora.tray",
      .package_name = "radio-velmora-tray",
      .description = "Tray player for Radio Velmora",
      .authors = {},
  };
}

} // namespace

shell::AppContext build_app_context(shell::WebAssetTable assets) {
  return {
      .identity = identity(),
      .content_security_policy = content_security_policy,
      .global_page_api = true,
      .private_platform_api = true,
      .capabilities = capability_grant(),
      .assets = std::move(assets),
      .default_window_icon = default_window_icon(),
      .packaging_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                          "icons/icon.icns", "icons/icon.ico"},
  };
}

} // namespace radio_velmora_tray
