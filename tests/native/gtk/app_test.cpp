// The program's own windows, built by its setup step on the GTK backend, as
// the desktop sees them; and the popup hiding after the focus goes
// elsewhere, on a manual clock.

#include <gtest/gtest.h>

#include <glib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "app_state.hpp"
#include "commands.hpp"
#include "run.hpp"
#include "setup.hpp"
#include "shell/headless/platform.hpp"
#include "support/gtk_app.hpp"
#include "support/test_site.hpp"
#include "support/x11_tools.hpp"
#include "visibility.hpp"

namespace gtk_test {
namespace {

// Runs the program's app with `clock` until `body` returns: by default
// with its own setup step and compiled-in context.
void run_program(
    std::shared_ptr<shell::Clock> clock, const std::function<void(const shell::AppHandle &)> &body,
    shell::SetupStep setup = radio_velmora_tray::setup_app,
    const radio_velmora_tray::ContextFactory &context = radio_velmora_tray::compiled_in_context) {
  auto app = radio_velmora_tray::build_app(shell::gtk::make_platform(), std::move(clock),
                                           std::move(setup), context);
  ASSERT_TRUE(app) << app.error().message;
  std::thread driver;
  app->run([&](const shell::AppHandle &handle, shell::RunEvent &event) {
    if (event.kind() == shell::RunEvent::Kind::Ready)
      driver = std::thread([handle, &body] {
        body(handle);
        handle.exit(0);
      });
    radio_velmora_tray::on_run_event(handle, event);
  });
  if (driver.joinable())
    driver.join();
}

// The names of this process's children.
std::vector<std::string> child_processes() {
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line))
      continue;
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos)
      continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    int parent = 0;
    rest >> state >> parent;
    if (parent == getpid())
      names.push_back(line.substr(open + 1, close - open - 1));
  }
  return names;
}

struct Expected {
  int width;
  int height;
  bool takes_focus;
};

// The three windows by size: all have the same title.
const std::map<std::string, Expected> popups = {
    {"main", {340, 410, true}}, {"hover", {326, 112, false}}, {"notification", {310, 86, false}}};

std::map<std::string, unsigned long> program_windows() {
  std::map<std::string, unsigned long> found;
  for (const auto id : windows_by_title("Radio Velmora")) {
    const auto where = geometry(id);
    for (const auto &[label, expected] : popups)
      if (where && where->width == expected.width && where->height == expected.height)
        found[label] = id;
  }
  return found;
}

TEST(Program, StartsWithThreeHiddenPopupWindows) {
  run_program(shell::system_clock(), [](const shell::AppHandle &app) {
    std::map<std::string, unsigned long> windows;
    ASSERT_TRUE(wait_until([&] { return (windows = program_windows()).size() == 3; }))
        << "found " << windows.size() << " of the three windows";
    // One web process for all three pages (and the network process), which
    // may start after the windows.
    EXPECT_TRUE(
        wait_until([] { return std::ranges::count(child_processes(), "WebKitWebProces") > 0; }));
    const auto children = child_processes();
    EXPECT_EQ(std::ranges::count(children, "WebKitWebProces"), 1) << children.size();
    for (const auto &[label, id] : windows) {
      SCOPED_TRACE(label);
      EXPECT_FALSE(geometry(id)->viewable);
      const auto visible = app.get_window(label)->is_visible();
      ASSERT_TRUE(visible);
      EXPECT_FALSE(*visible);
    }
    for (const auto &[label, id] : windows) {
      SCOPED_TRACE(label);
      ASSERT_TRUE(app.get_window(label)->show());
      ASSERT_TRUE(wait_until([&] { return geometry(id)->viewable; }));
      const auto state = property(id, "_NET_WM_STATE");
      for (const char *flag :
           {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
        EXPECT_NE(state.find(flag), std::string::npos) << flag << " missing: " << state;
      EXPECT_NE(property(id, "_NET_WM_DESKTOP").find("= 4294967295"), std::string::npos);
      EXPECT_NE(property(id, "WM_HINTS")
                    .find(std::string("accepts input or input focus: ") +
                          (popups.at(label).takes_focus ? "True" : "False")),
                std::string::npos);
      EXPECT_NE(property(id, "WM_CLASS").find("\"pl.radiovelmora.tray\""), std::string::npos)
          << property(id, "WM_CLASS");
      // The name WebKit gives the pages' media player on the session bus.
      EXPECT_STREQ(g_get_application_name(), "Radio Velmora Tray");
    }
  });
}

// Starting WebKit holds the main thread for about a fifth of a second: the
// tray icon that the setup step makes after the windows comes first, and the
// pages start once it is up, or without a tray on the desktop, a little later.
// (One app per process: WebKit's processes outlive the app that made them.)
class WebKitStart : public testing::TestWithParam<bool> {};

TEST_P(WebKitStart, OnlyAfterTheSetupStep) {
  std::optional<TrayHost> host;
  if (GetParam())
    host.emplace();
  std::vector<std::string> when_set_up;
  std::optional<shell::Result<void>> early_event;
  run_program(
      shell::system_clock(),
      [](const shell::AppHandle &) {
        EXPECT_TRUE(wait_until(
            [] { return std::ranges::count(child_processes(), "WebKitWebProces") == 1; }));
      },
      [&](shell::App &app) {
        auto done = radio_velmora_tray::setup_app(app);
        when_set_up = child_processes();
        // Nothing listens yet; that is no failure.
        early_event = app.handle().emit_to("main", "refresh-metadata", shell::Json::object());
        return done;
      });
  EXPECT_EQ(std::ranges::count(when_set_up, "WebKitWebProces"), 0);
  EXPECT_EQ(std::ranges::count(when_set_up, "WebKitNetworkPr"), 0);
  ASSERT_TRUE(early_event);
  EXPECT_TRUE(*early_event) << early_event->error().message;
}

INSTANTIATE_TEST_SUITE_P(Desktops, WebKitStart, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &info) {
                           return info.param ? "WithATray" : "WithoutATray";
                         });

// The program's windows by title, once all three exist, with the popup
// shown over the pointer and focused.
std::map<std::string, unsigned long> show_focused_popup(const shell::AppHandle &app) {
  std::map<std::string, unsigned long> windows;
  EXPECT_TRUE(wait_until([&] { return (windows = program_windows()).size() == 3; }));
  move_pointer(960, 700);
  radio_velmora_tray::show_main_window(app);
  EXPECT_TRUE(wait_until(
      [&] { return windows.contains("main") && active_window() == windows.at("main"); }));
  return windows;
}

// The popup hides 80 ms after it lost the focus, and no sooner; `sleepers`
// counts the blur hide with the other delayed actions started meanwhile.
void expect_blur_hide(shell::headless::ManualClock &clock, const shell::AppHandle &app,
                      unsigned long popup, std::size_t sleepers = 1) {
  const auto main = *app.get_window("main");
  ASSERT_TRUE(clock.wait_for_sleepers(sleepers, deadline)) << "no blur hide was started";
  clock.advance(std::chrono::milliseconds(79));
  EXPECT_TRUE(main.is_visible().value_or(false)) << "hidden before 80 ms";
  clock.advance(std::chrono::milliseconds(1));
  EXPECT_TRUE(wait_until([&] { return !main.is_visible().value_or(true); }));
  EXPECT_TRUE(wait_until([&] { return !geometry(popup)->viewable; }));
}

TEST(Program, PopupHidesEightyMillisecondsAfterAClickElsewhere) {
  auto clock = std::make_shared<shell::headless::ManualClock>();
  run_program(clock, [&](const shell::AppHandle &app) {
    const auto windows = show_focused_popup(app);
    ASSERT_EQ(windows.size(), 3u);
    click_at(100, 1000); // the bare desktop
    expect_blur_hide(*clock, app, windows.at("main"));
  });
}

// The tray menu is the program's own, and it still hides the popup.
TEST(Program, PopupHidesEightyMillisecondsAfterTheTrayMenuOpens) {
  const TrayHost host;
  auto clock = std::make_shared<shell::headless::ManualClock>();
  run_program(clock, [&](const shell::AppHandle &app) {
    std::optional<shell::Rect> icon;
    ASSERT_TRUE(wait_until([&] {
      const auto tray = app.tray_by_id("main");
      return tray && (icon = tray->rect().value_or(std::nullopt)).has_value();
    })) << "the icon never docked";
    const auto windows = show_focused_popup(app);
    ASSERT_EQ(windows.size(), 3u);
    const auto position = std::get<shell::PhysicalPosition>(icon->position);
    const auto size = std::get<shell::PhysicalSize>(icon->size);
    click_at(static_cast<int>(position.x) + static_cast<int>(size.width) / 2,
             static_cast<int>(position.y) + static_cast<int>(size.height) / 2, 3);
    // Opening the menu also leaves the icon, which starts the card's hide.
    expect_blur_hide(*clock, app, windows.at("main"), 2);
    press_keys("Escape");
  });
}

// A right click and Shift+F10 in the popup open no browser menu: the popup
// keeps the focus, and no blur hide starts.
TEST(Program, NoBrowserMenuInThePopup) {
  auto clock = std::make_shared<shell::headless::ManualClock>();
  run_program(clock, [&](const shell::AppHandle &app) {
    const auto windows = show_focused_popup(app);
    ASSERT_EQ(windows.size(), 3u);
    const auto where = geometry(windows.at("main"));
    ASSERT_TRUE(where.has_value());
    click_at(where->x + where->width / 2, where->y + where->height / 2, 3);
    press_keys("shift+F10");
    EXPECT_FALSE(clock->wait_for_sleepers(1, std::chrono::milliseconds(1500)))
        << "a menu took the focus from the popup";
    clock->advance(std::chrono::milliseconds(100));
    const auto main = *app.get_window("main");
    EXPECT_TRUE(main.is_visible().value_or(false));
    EXPECT_TRUE(main.is_focused().value_or(false));
  });
}

// The popup as the user sees it, with and without a compositor; the
// screenshots stay in build/screenshots/ for a look. At its left edge, where
// the page lets the backdrop show, the panel is there either way, and the
// rounded corner shows the screen behind, as the pixel left of it does.
TEST(Program, PopupBackdropWithAndWithoutACompositor) {
  run_program(shell::system_clock(), [](const shell::AppHandle &app) {
    std::map<std::string, unsigned long> windows;
    ASSERT_TRUE(wait_until([&] { return (windows = program_windows()).size() == 3; }));
    move_pointer(960, 700);
    radio_velmora_tray::show_main_window(app);
    std::optional<Geometry> where;
    ASSERT_TRUE(
        wait_until([&] { return (where = geometry(windows.at("main"))) && where->viewable; }));
    auto looks_right = [&](const std::string &name) {
      const auto path = screenshot_path(name);
      if (!screenshot(path))
        return false;
      const auto edge = pixel(path, where->x + 4, where->y + where->height / 2);
      const auto corner = pixel(path, where->x, where->y);
      const auto behind = pixel(path, where->x - 3, where->y);
      return edge && corner && behind && (*edge)[1] > 200 && *corner == *behind;
    };
    EXPECT_TRUE(wait_until([&] { return looks_right("program-popup-opaque"); }));
    const Compositor compositor;
    EXPECT_TRUE(wait_until([&] { return looks_right("program-popup-composited"); }));
  });
}

// The whole road on this backend: a hidden window's page, served from the
// asset table under the policy, asks the program's own command handler for
// the config and gets it.
TEST(Program, AHiddenPageGetsTheConfigFromTheProgram) {
  const TestSite site(pages_folder());
  run_program(
      shell::system_clock(),
      [](const shell::AppHandle &app) {
        auto &state = app.state<radio_velmora_tray::AppState>();
        EXPECT_TRUE(wait_until([&] { return state.current_metadata.get().contains("config"); }));
        EXPECT_EQ(state.current_metadata.get().value("config", shell::Json()),
                  radio_velmora_tray::get_config());
        EXPECT_FALSE(app.get_window("main")->is_visible().value_or(true));
      },
      [](shell::App &app) -> shell::Result<void> {
        auto window = build_test_window(app.handle(), "main", "skeleton.html", 200, 120, true);
        if (!window)
          return std::unexpected(window.error());
        return {};
      },
      [&site] { return site.context(); });
}

} // namespace
} // namespace gtk_test
