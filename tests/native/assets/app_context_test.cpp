// The compiled-in application context.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app_context.hpp"
#include "shell/image.hpp"
#include "station_settings.hpp"
#include "test_files.hpp"

namespace {

namespace station = radio_velmora_tray::station;

// Built once on first use through a function-local static, and shared by every test in the file.
const shell::AppContext &context() {
  static const auto built =
      radio_velmora_tray::build_app_context(radio_velmora_tray::make_web_asset_table());
  return built;
}

TEST(AppContext, Identity) {
  const auto &identity = context().identity;
  EXPECT_EQ(identity.product_name, "Radio Velmora Tray");
  EXPECT_EQ(identity.version, "2.0.0");
  EXPECT_EQ(identity.identifier, "pl.radiovelmora.tray");
  EXPECT_EQ(identity.package_name, "radio-velmora-tray");
  EXPECT_EQ(identity.description, "Tray player for Radio Velmora");
  EXPECT_TRUE(identity.authors.empty());
}

// The content security policy is compared as exact text, and both page API switches must be on.
TEST(AppContext, PolicyAndSwitches) {
  EXPECT_EQ(context().content_security_policy,
            "default-src 'self'; img-src 'self' https: data:; media-src https:; "
            "script-src 'self'; style-src 'self'; connect-src app:");
  EXPECT_TRUE(context().global_page_api);
  EXPECT_TRUE(context().private_platform_api);
}

// The expected commands in the order capabilities.commands yields them; the comparison below is
// order-sensitive.
const std::vector<std::string> granted_commands = {
    "plugin:event|emit",
    "plugin:event|emit_to",
    "plugin:event|listen",
    "plugin:event|unlisten",
    "plugin:http|fetch",
    "plugin:http|fetch_cancel",
    "plugin:http|fetch_cancel_body",
    "plugin:http|fetch_read_body",
    "plugin:http|fetch_send",
};

// Each granted command is allowed for all three labels when allows' third argument is true. It is
// refused when that argument is false, which the message calls remote.
TEST(AppContext, GrantsTheEventBridgeAndTheHttpClientToTheThreeWindows) {
  const auto &capabilities = context().capabilities;
  std::vector<std::string> commands;
  for (const auto &[command, labels] : capabilities.commands)
    commands.push_back(command);
  EXPECT_EQ(commands, granted_commands);
  for (const auto &command : granted_commands)
    for (const char *label : {"main", "hover", "notification"}) {
      EXPECT_TRUE(capabilities.allows(command, label, true)) << command << " " << label;
      EXPECT_FALSE(capabilities.allows(command, label, false)) << "remote " << command;
    }
}

// Labels match exactly, so "other", "Main" and the empty label are refused, as is a command with a
// trailing space. Commands of other plugins, and get_config, are refused even for main.
TEST(AppContext, RefusesEverythingElse) {
  const auto &capabilities = context().capabilities;
  struct Refused {
    const char *command;
    const char *label;
  };
  for (const auto &[command, label] : {
           Refused{"plugin:event|listen", "other"},
           Refused{"plugin:event|listen", "Main"},
           Refused{"plugin:event|listen", ""},
           Refused{"plugin:opener|open_url", "main"},
           Refused{"plugin:autostart|enable", "main"},
           Refused{"plugin:window|hide", "main"},
           Refused{"plugin:event|listen ", "main"},
           Refused{"get_config", "main"},
       })
    EXPECT_FALSE(capabilities.allows(command, label, true)) << command << " " << label;
}

TEST(AppContext, HttpScopeFromTheStationSettings) {
  const auto &scope = context().capabilities.http_scope;
  ASSERT_TRUE(scope.has_value());
  std::vector<std::string> patterns;
  for (const auto &pattern : scope->allow())
    patterns.push_back(pattern.text());
  EXPECT_EQ(patterns, (std::vector<std::string>{
                          std::string("https://") + station::stream_host + ":" +
                              std::to_string(station::stream_port) + "/*",
                          std::string("https://") + station::widget_host + "/*",
                          std::string("https://") + station::site_host + "/wp-json/radio-velmora/*",
                      }));
}

// A 32x32 RGBA image holds 32 × 32 × 4 = 4096 bytes, and the pixels must equal a fresh decode of
// the source icon.
TEST(AppContext, DefaultWindowIconIsTheFirstPngDecoded) {
  const auto &icon = context().default_window_icon;
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(icon->width, 32u);
  EXPECT_EQ(icon->height, 32u);
  EXPECT_EQ(icon->rgba.size(), 4096u);
  const auto decoded =
      shell::decode_png(rvt_test::read_bytes(rvt_test::source_dir / "native/icons/32x32.png"));
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(icon->rgba, decoded->rgba);
}

// The list order is fixed, and each entry must be a regular file under native/.
TEST(AppContext, PackagingIconsExistInTheirOrder) {
  const auto &icons = context().packaging_icons;
  EXPECT_EQ(icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                             "icons/128x128@2x.png", "icons/icon.icns",
                                             "icons/icon.ico"}));
  for (const auto &icon : icons)
    EXPECT_TRUE(std::filesystem::is_regular_file(rvt_test::source_dir / "native" / icon)) << icon;
  // Each PNG must decode to a square of the listed size; the @2x file is 256, double the 128 one.
  for (const auto &[png, size] : {std::pair{"icons/32x32.png", 32u},
                                  {"icons/128x128.png", 128u},
                                  {"icons/128x128@2x.png", 256u}}) {
    const auto image =
        shell::decode_png(rvt_test::read_bytes(rvt_test::source_dir / "native" / png));
    ASSERT_TRUE(image.has_value()) << png;
    EXPECT_EQ(image->width, size) << png;
    EXPECT_EQ(image->height, size) << png;
  }
}

} // namespace
