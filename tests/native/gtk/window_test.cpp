// Popup windows on a real X desktop with a window manager: what the window
// manager and other clients see of them (xprop, xwininfo, xdotool).

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>

#include "support/gtk_app.hpp"
#include "support/test_site.hpp"
#include "support/x11_tools.hpp"

namespace gtk_test {
namespace {

using shell::Json;

// GDK_SCALE of this run (the suite runs at 1 and at 2).
int desktop_scale() {
  const char *scale = std::getenv("GDK_SCALE");
  return scale ? std::atoi(scale) : 1;
}

struct TestWindow {
  std::string label;
  bool focus;
};

GtkTestApp test_app_with(const TestSite &site, std::vector<TestWindow> windows) {
  GtkTestApp test_app(site.context());
  test_app.setup = [windows](shell::App &app) -> shell::Result<void> {
    for (const auto &window : windows)
      if (auto built =
              build_test_window(app.handle(), window.label, "plain.html", 200, 120, window.focus);
          !built)
        return std::unexpected(built.error());
    return {};
  };
  return test_app;
}

// The X window of a test window, once the page in it runs.
unsigned long ready_window(PageReports &reports, const std::string &label) {
  EXPECT_TRUE(reports.wait_for_kind(label, "loaded")) << label << "'s page never ran";
  const auto id = window_by_title(label);
  EXPECT_TRUE(id) << "no X window titled " << label;
  return id.value_or(0);
}

bool viewable(unsigned long id) {
  const auto where = geometry(id);
  return where && where->viewable;
}

bool focused(const shell::Window &window) {
  const auto answer = window.is_focused();
  return answer && *answer;
}

TEST(Windows, CreatedHiddenWithThePopupAttributes) {
  const TestSite site(pages_folder());
  PageReports reports;
  run_gtk_app(
      test_app_with(site, {{"main", true}, {"hover", false}}), reports,
      [&](const shell::AppHandle &app) {
        for (const char *label : {"main", "hover"}) {
          SCOPED_TRACE(label);
          const auto id = ready_window(reports, label);
          ASSERT_NE(id, 0u);
          EXPECT_FALSE(viewable(id)) << "created visible";

          ASSERT_TRUE(app.get_window(label)->show());
          ASSERT_TRUE(wait_until([&] { return viewable(id); }));
          const auto state = property(id, "_NET_WM_STATE");
          for (const char *flag :
               {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
            EXPECT_NE(state.find(flag), std::string::npos) << flag << " missing: " << state;
          // On every workspace: desktop 0xFFFFFFFF.
          EXPECT_NE(property(id, "_NET_WM_DESKTOP").find("= 4294967295"), std::string::npos)
              << property(id, "_NET_WM_DESKTOP");
          // Motif hints: flags, functions, decorations (none), ...
          EXPECT_NE(property(id, "_MOTIF_WM_HINTS").find(", 0x0, 0x0, 0x0"), std::string::npos)
              << property(id, "_MOTIF_WM_HINTS");
          const bool takes_focus = std::string(label) == "main";
          EXPECT_NE(property(id, "WM_HINTS")
                        .find(std::string("accepts input or input focus: ") +
                              (takes_focus ? "True" : "False")),
                    std::string::npos)
              << property(id, "WM_HINTS");
          const auto where = geometry(id);
          ASSERT_TRUE(where);
          EXPECT_EQ(where->width, 200 * desktop_scale());
          EXPECT_EQ(where->height, 120 * desktop_scale());
          // Not resizable: the smallest and largest sizes are its size.
          const auto hints = property(id, "WM_NORMAL_HINTS");
          const auto size = std::to_string(where->width) + " by " + std::to_string(where->height);
          EXPECT_NE(hints.find("minimum size: " + size), std::string::npos) << hints;
          EXPECT_NE(hints.find("maximum size: " + size), std::string::npos) << hints;
          // Transparent: a visual with an alpha channel.
          const auto info = run_tool({"xwininfo", "-id", std::to_string(id)}).out;
          EXPECT_NE(info.find("Depth: 32"), std::string::npos) << info;
        }
      });
}

TEST(Windows, ShowingWindowsThatTakeNoFocusLeavesTheFocusAlone) {
  const TestSite site(pages_folder());
  PageReports reports;
  run_gtk_app(test_app_with(site, {{"main", true}, {"hover", false}, {"notification", false}}),
              reports, [&](const shell::AppHandle &app) {
                const auto main_id = ready_window(reports, "main");
                const auto main = *app.get_window("main");
                ASSERT_TRUE(main.set_position({100, 100}));
                ASSERT_TRUE(main.show());
                ASSERT_TRUE(main.set_focus());
                ASSERT_TRUE(wait_until([&] { return active_window() == main_id && focused(main); }))
                    << "main never got the focus";

                for (const char *label : {"hover", "notification"}) {
                  SCOPED_TRACE(label);
                  const auto id = ready_window(reports, label);
                  const auto card = *app.get_window(label);
                  ASSERT_TRUE(card.set_position({400, 100}));
                  ASSERT_TRUE(card.show());
                  ASSERT_TRUE(wait_until([&] { return viewable(id); }));
                  // Asking for it changes nothing either.
                  ASSERT_TRUE(card.set_focus());
                  EXPECT_EQ(active_window(), main_id);
                  EXPECT_TRUE(focused(main));
                  EXPECT_FALSE(focused(card));
                }
              });
}

TEST(Windows, LosingTheFocusToAClickElsewhereIsAnEvent) {
  const TestSite site(pages_folder());
  PageReports reports;
  std::mutex mutex;
  std::vector<shell::WindowEvent::Kind> events;
  auto test_app = test_app_with(site, {{"main", true}});
  auto build = test_app.setup;
  test_app.setup = [&, build](shell::App &app) -> shell::Result<void> {
    if (auto built = build(app); !built)
      return built;
    return app.handle().get_window("main")->on_window_event([&](const shell::WindowEvent &event) {
      const std::lock_guard lock(mutex);
      events.push_back(event.kind);
    });
  };
  auto seen = [&](shell::WindowEvent::Kind kind) {
    const std::lock_guard lock(mutex);
    return std::ranges::find(events, kind) != events.end();
  };
  run_gtk_app(std::move(test_app), reports, [&](const shell::AppHandle &app) {
    const auto id = ready_window(reports, "main");
    const auto main = *app.get_window("main");
    ASSERT_TRUE(main.set_position({100, 100}));
    ASSERT_TRUE(main.show());
    ASSERT_TRUE(main.set_focus());
    ASSERT_TRUE(wait_until([&] { return active_window() == id; }));
    ASSERT_TRUE(wait_until([&] { return seen(shell::WindowEvent::Kind::Focused); }));

    click_at(1500, 800); // the bare desktop
    EXPECT_TRUE(wait_until([&] { return seen(shell::WindowEvent::Kind::Unfocused); }));
    EXPECT_FALSE(focused(main));
  });
}

// Whole physical pixels, odd ones included, also where GDK's own unit is two
// of them.
TEST(Windows, LandsOnOddPhysicalPositions) {
  const TestSite site(pages_folder());
  PageReports reports;
  run_gtk_app(test_app_with(site, {{"main", true}}), reports, [&](const shell::AppHandle &app) {
    const auto id = ready_window(reports, "main");
    const auto main = *app.get_window("main");
    const auto scale = main.scale_factor();
    ASSERT_TRUE(scale);
    EXPECT_EQ(*scale, desktop_scale());

    // Placed while hidden, then shown; then moved while shown.
    const shell::PhysicalPosition positions[] = {{301, 157}, {1, 3}, {1237, 711}, {0, 0}};
    ASSERT_TRUE(main.set_position(positions[0]));
    ASSERT_TRUE(main.show());
    for (const auto &position : positions) {
      SCOPED_TRACE(std::to_string(position.x) + "," + std::to_string(position.y));
      ASSERT_TRUE(main.set_position(position));
      EXPECT_TRUE(wait_until([&] {
        const auto where = geometry(id);
        return where && where->viewable && where->x == position.x && where->y == position.y;
      })) << "at "
          << geometry(id)->x << "," << geometry(id)->y;
    }
    // Hidden and shown again, it comes back where it was put.
    ASSERT_TRUE(main.hide());
    ASSERT_TRUE(main.set_position({777, 333}));
    ASSERT_TRUE(main.show());
    EXPECT_TRUE(wait_until([&] {
      const auto where = geometry(id);
      return where && where->viewable && where->x == 777 && where->y == 333;
    }));
  });
}

TEST(Windows, AWindowIgnoringThePointerLetsClicksThrough) {
  const TestSite site(pages_folder());
  PageReports reports;
  run_gtk_app(test_app_with(site, {{"main", true}, {"hover", false}}), reports,
              [&](const shell::AppHandle &app) {
                const auto main_id = ready_window(reports, "main");
                const auto hover_id = ready_window(reports, "hover");
                const auto main = *app.get_window("main");
                const auto hover = *app.get_window("hover");
                // hover lies over main, shown after it.
                for (const auto &window : {main, hover}) {
                  ASSERT_TRUE(window.set_position({300, 300}));
                  ASSERT_TRUE(window.show());
                }
                ASSERT_TRUE(wait_until([&] { return viewable(main_id) && viewable(hover_id); }));
                const int inside = 300 + 50 * desktop_scale();

                // First the control: hover takes the click.
                click_at(inside, inside);
                ASSERT_TRUE(reports.wait_for_kind("hover", "click"));
                EXPECT_TRUE(reports.wait_for_kind("main", "click", 0ms) == std::nullopt);

                ASSERT_TRUE(hover.set_ignore_cursor_events(true));
                click_at(inside, inside);
                EXPECT_TRUE(reports.wait_for_kind("main", "click"));
                EXPECT_EQ(reports.of("hover").size(), 2u) << "hover got the second click too";
              });
}

TEST(Windows, MonitorsAndPointerInPhysicalPixels) {
  const TestSite site(pages_folder());
  PageReports reports;
  run_gtk_app(test_app_with(site, {}), reports, [&](const shell::AppHandle &app) {
    const auto primary = app.primary_monitor();
    ASSERT_TRUE(primary);
    EXPECT_EQ(primary->bounds, (shell::PhysicalRect{0, 0, 1920, 1080}));
    EXPECT_EQ(primary->scale_factor, desktop_scale());
    // openbox leaves the whole screen as work area (it has no panel).
    EXPECT_EQ(primary->work_area, primary->bounds);
    EXPECT_EQ(app.monitor_from_point({1919.5, 1079.5}), primary);
    EXPECT_EQ(app.monitor_from_point({1920, 10}), std::nullopt);
    EXPECT_EQ(app.monitor_from_point({-1, 10}), std::nullopt);

    move_pointer(333, 445);
    EXPECT_TRUE(wait_until([&] {
      const auto pointer = app.cursor_position();
      return pointer && *pointer == shell::PhysicalPoint{333, 445};
    })) << app.cursor_position()->x
        << "," << app.cursor_position()->y;
  });
}

} // namespace
} // namespace gtk_test
