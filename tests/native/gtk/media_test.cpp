// Media in a hidden page: it plays without a user gesture, and WebKit
// publishes it over MPRIS under the program's name.

#include <gtest/gtest.h>

#include <gio/gio.h>

#include "support/gtk_app.hpp"
#include "support/local_servers.hpp"
#include "support/test_site.hpp"

namespace gtk_test {
namespace {

// Bus name and `Identity` property of one MPRIS player found on the session bus.
struct Player {
  std::string bus_name;
  std::string identity;
};

// Reads one string property of the `org.mpris.MediaPlayer2` interface through `Properties.Get`,
// waiting at most 5000 ms. It returns an empty string when the call fails or times out, or when
// the value is not a string.
std::string string_property(GDBusConnection *bus, const std::string &name, const char *property) {
  GVariant *reply = g_dbus_connection_call_sync(
      bus, name.c_str(), "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", "org.mpris.MediaPlayer2", property), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  // The error argument is null, so the reason for a failed call is discarded and only the empty
  // result remains.
  if (!reply)
    return "";
  GVariant *value = nullptr;
  // `Get` replies with a tuple holding a variant. `g_variant_get` hands back a new reference to
  // the inner value, which is released below together with the reply.
  g_variant_get(reply, "(v)", &value);
  std::string text = g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)
                         ? g_variant_get_string(value, nullptr)
                         : "";
  g_variant_unref(value);
  g_variant_unref(reply);
  return text;
}

// The first MPRIS player on the session bus.
std::optional<Player> mpris_player() {
  // `g_bus_get_sync` returns a reference to the connection, released before returning.
  GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus)
    return std::nullopt;
  std::optional<Player> player;
  GVariant *names = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames",
      nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (names) {
    GVariantIter *iter = nullptr;
    const char *name = nullptr;
    g_variant_get(names, "(as)", &iter);
    // Stops at the first name with the MPRIS prefix, in the order `ListNames` gives them. The `&s`
    // format borrows the string from `names`, so it is copied into `Player` before `names` is
    // released.
    while (!player && g_variant_iter_next(iter, "&s", &name))
      if (std::string_view(name).starts_with("org.mpris.MediaPlayer2."))
        player = Player{name, string_property(bus, name, "Identity")};
    g_variant_iter_free(iter);
    g_variant_unref(names);
  }
  g_object_unref(bus);
  return player;
}

// Skips unless `RVT_TLS_DIR` is set, because the HTTPS server needs that TLS material.
TEST(Media, AHiddenPagePlaysWithoutAGestureAndIsNamedForTheProgram) {
  if (!std::getenv("RVT_TLS_DIR"))
    GTEST_SKIP() << "needs tests/support/private-tls.sh";
  const TestSite site(pages_folder());
  const HttpsServer server;
  ASSERT_TRUE(server.running());
  PageReports reports;
  GtkTestApp test_app(site.context());
  test_app.setup = [](shell::App &app) -> shell::Result<void> {
    auto window = build_test_window(app.handle(), "main", "media.html", 200, 120, true);
    if (!window)
      return std::unexpected(window.error());
    return {};
  };
  run_gtk_app(std::move(test_app), reports, [&](const shell::AppHandle &app) {
    ASSERT_TRUE(reports.wait_for_kind("main", "ready"));
    const std::string url =
        "https://scope.test:" + std::to_string(server.port()) + "/media/tone.wav";
    // The tone is fetched from the local HTTPS server on whatever port it was given, so the URL is
    // built at run time.
    ASSERT_TRUE(app.emit_to("main", "play", shell::Json{{"url", url}}));
    // Waits for either outcome, so a `play-error` report ends the wait at once instead of running
    // to the timeout.
    const auto played = reports.wait_for("main", [](const shell::Json &report) {
      return report.value("kind", "") == "playing" || report.value("kind", "") == "play-error";
    });
    ASSERT_TRUE(played);
    ASSERT_EQ(played->at("kind"), "playing") << played->dump();

    std::optional<Player> player;
    // Polls because the player shows up on the bus some time after playback starts. The assignment
    // inside the lambda keeps the last lookup for the checks below.
    EXPECT_TRUE(wait_until([&] { return (player = mpris_player()).has_value(); }))
        << "no MPRIS player on the session bus";
    if (player) {
      // The published identity must equal the product name, and the bus name must contain the app
      // identifier.
      EXPECT_EQ(player->identity, app.context().identity.product_name);
      EXPECT_NE(player->bus_name.find(app.context().identity.identifier), std::string::npos)
          << player->bus_name;
    }
  });
}

} // namespace
} // namespace gtk_test
