// The popover backdrop behind a transparent page, seen on screen: the
// panel's own colour with the rounded corners clear, cut by the window's
// shape without a compositor and transparent with one. The screenshots stay
// in the build folder for a look.

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/gtk_app.hpp"
#include "support/test_site.hpp"
#include "support/x11_tools.hpp"

namespace gtk_test {
namespace {

int desktop_scale() {
  const char *scale = std::getenv("GDK_SCALE");
  return scale ? std::atoi(scale) : 1;
}

bool red(const std::vector<int> &rgb) {
  return rgb[0] > 200 && rgb[1] < 60 && rgb[2] < 60;
}

bool near(const std::vector<int> &rgb, const std::vector<int> &expected) {
  for (std::size_t i = 0; i < 3; ++i)
    if (std::abs(rgb[i] - expected[i]) > 2)
      return false;
  return true;
}

TEST(Backdrop, PanelWithClearCornersWithAndWithoutACompositor) {
  const TestSite site(pages_folder());
  PageReports reports;
  GtkTestApp test_app(site.context());
  test_app.setup = [](shell::App &app) -> shell::Result<void> {
    // Something red to show through, and the popover over it.
    auto below = shell::WebviewWindowBuilder(app.handle(), "notification", "red.html")
                     .title("notification")
                     .inner_size(600, 400)
                     .decorations(false)
                     .visible(false)
                     .build();
    if (!below)
      return std::unexpected(below.error());
    if (auto popover = build_test_window(app.handle(), "main", "plain.html", 200, 120, true);
        !popover)
      return std::unexpected(popover.error());
    return {};
  };
  const std::string theme = std::getenv("GTK_THEME") ? std::getenv("GTK_THEME") : "";
  const bool dark = theme.ends_with(":dark");
  const std::string look = dark ? "dark" : "light";
  run_gtk_app(std::move(test_app), reports, [&](const shell::AppHandle &app) {
    ASSERT_TRUE(reports.wait_for_kind("notification", "loaded"));
    ASSERT_TRUE(reports.wait_for_kind("main", "loaded"));
    ASSERT_TRUE(app.get_window("notification")->set_position({0, 0}));
    ASSERT_TRUE(app.get_window("notification")->show());
    ASSERT_TRUE(app.get_window("main")->set_position({100, 100}));
    ASSERT_TRUE(app.get_window("main")->show());

    const int s = desktop_scale();
    const int inside_x = 100 + 100 * s;
    const int inside_y = 100 + 60 * s;
    auto sample = [&](const std::string &name, int x, int y) {
      const auto path = screenshot_path(name);
      return screenshot(path) ? pixel(path, x, y) : std::nullopt;
    };

    // The panel's own colour, and the rounded corner clear so that the red
    // shows there.
    const std::vector<int> opaque = dark ? std::vector{38, 38, 42} : std::vector{236, 236, 238};
    auto panel_shows = [&](const std::string &shot, const std::vector<int> &colour) {
      std::optional<std::vector<int>> at;
      const bool shown = wait_until([&] {
        at = sample(shot, inside_x, inside_y);
        return at && near(*at, colour);
      });
      if (!shown && at)
        ADD_FAILURE() << shot << ": the panel shows " << (*at)[0] << "," << (*at)[1] << ","
                      << (*at)[2];
      EXPECT_TRUE(wait_until([&] {
        const auto corner = sample(shot, 100, 100);
        return corner && red(*corner);
      })) << shot
          << ": the corner is not clear";
    };
    panel_shows("popover-opaque-" + look, opaque);
    {
      const Compositor compositor;
      panel_shows("popover-composited-" + look, opaque);
    }
    // And back when it stops.
    panel_shows("popover-opaque-again-" + look, opaque);
  });
}

} // namespace
} // namespace gtk_test
