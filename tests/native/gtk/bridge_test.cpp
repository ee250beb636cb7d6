// The page bridge end to end: pages served from the asset table under the
// policy, window.shell at document start, invoke and reply per window, and
// events to every page or to one label.

#include <gtest/gtest.h>

#include "support/gtk_app.hpp"
#include "support/test_site.hpp"

namespace gtk_test {
namespace {

using shell::Json;

GtkTestApp test_app_with_windows(const TestSite &site, std::vector<std::string> labels) {
  GtkTestApp test_app(site.context());
  test_app.setup = [labels](shell::App &app) -> shell::Result<void> {
    for (const auto &label : labels)
      if (auto window =
              build_test_window(app.handle(), label, "bridge.html", 200, 120, label == "main");
          !window)
        return std::unexpected(window.error());
    return {};
  };
  return test_app;
}

TEST(Bridge, HiddenPageInvokesTheNativeSideAndGetsTheAnswer) {
  const TestSite site(pages_folder());
  PageReports reports;
  auto test_app = test_app_with_windows(site, {"main"});
  test_app.config = {{"appName", "Shell Test"}, {"streamUrl", "https://example.test/stream"}};
  run_gtk_app(std::move(test_app), reports, [&](const shell::AppHandle &app) {
    const auto config = reports.wait_for_kind("main", "config");
    ASSERT_TRUE(config) << "the page's get_config never came back";
    EXPECT_EQ(config->at("config"),
              Json({{"appName", "Shell Test"}, {"streamUrl", "https://example.test/stream"}}));
    EXPECT_TRUE(config->at("frozen").get<bool>());
    // It all happened while the window stayed hidden.
    const auto visible = app.get_window("main")->is_visible();
    ASSERT_TRUE(visible);
    EXPECT_FALSE(*visible);

    const auto unknown = reports.wait_for_kind("main", "unknown-command");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->at("error"), "Command no_such_command not found");
  });
}

TEST(Bridge, EventToOneLabelReachesOnlyThatPage) {
  const TestSite site(pages_folder());
  PageReports reports;
  run_gtk_app(test_app_with_windows(site, {"main", "hover"}), reports,
              [&](const shell::AppHandle &app) {
                ASSERT_TRUE(reports.wait_for_kind("main", "listening"));
                ASSERT_TRUE(reports.wait_for_kind("hover", "listening"));

                ASSERT_TRUE(app.emit_to("hover", "ping", Json{{"n", 1}, {"text", "zażółć"}}));
                ASSERT_TRUE(app.emit("pong", Json::array({1, 2, 3})));

                auto is_event = [](const char *name) {
                  return [name](const Json &report) {
                    return report.value("kind", "") == "event" && report.value("event", "") == name;
                  };
                };
                const auto ping = reports.wait_for("hover", is_event("ping"));
                ASSERT_TRUE(ping);
                EXPECT_EQ(ping->at("payload"), Json({{"n", 1}, {"text", "zażółć"}}));
                EXPECT_TRUE(reports.wait_for("hover", is_event("pong")));
                // Events reach a page in the order they were sent: once main
                // has the later "pong", "ping" is never coming.
                const auto pong = reports.wait_for("main", is_event("pong"));
                ASSERT_TRUE(pong);
                EXPECT_EQ(pong->at("payload"), Json::array({1, 2, 3}));
                for (const auto &report : reports.of("main"))
                  EXPECT_NE(report.value("event", ""), "ping");
              });
}

} // namespace
} // namespace gtk_test
