/*
 * Tests the handles the shell gives out for windows, menus and tray icons. Each call is checked
 * against what the headless platform recorded, and the platform's fault switches make backend
 * calls fail. The Handles fixture starts the loop with a handler that prevents code-less exit
 * requests, so a test may destroy its only window and keep the loop. Menu entries keep a local
 * record, and changes reach the backend only once a tray showing the menu has been built.
 */
#include <gtest/gtest.h>

#include <future>

#include "headless_app.hpp"

namespace {

using shell::WindowEvent;
using shell_test::HeadlessApp;

class Handles : public testing::Test {
protected:
  void SetUp() override {
    // Closing the only window must not end these tests' loop.
    runner_ = fixture_.start([](const shell::AppHandle &, shell::RunEvent &event) {
      // Only code-less requests, such as the one after the last window closes, are prevented. A
      // request carrying a code still passes.
      if (event.kind() == shell::RunEvent::Kind::ExitRequested && !event.code())
        event.prevent_exit();
    });
    ASSERT_TRUE(runner_);
  }
  // Returns a reference to the runner's handle, which stays valid while runner_ lives.
  [[nodiscard]] const shell::AppHandle &app() const { return runner_->handle(); }

  HeadlessApp fixture_;
  std::unique_ptr<shell::headless::AppRunner> runner_;
};

TEST_F(Handles, WindowsAreRegisteredByLabelOnce) {
  // Builder options land in the platform's attributes for the window: width 340 and focused false
  // are checked below.
  auto window = shell::WebviewWindowBuilder(app(), "main", "index.html")
                    .inner_size(340, 410)
                    .visible(false)
                    .focused(false)
                    .build();
  ASSERT_TRUE(window);
  EXPECT_EQ(fixture_.platform->window("main")->attributes.width, 340);
  EXPECT_FALSE(fixture_.platform->window("main")->attributes.focused);
  ASSERT_TRUE(app().get_window("main"));

  // A second build with a taken label fails, and the platform still holds a single "main".
  const auto twice = shell::WebviewWindowBuilder(app(), "main", "index.html").build();
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error().message, "a window with label `main` already exists");
  EXPECT_EQ(fixture_.platform->window_labels(), std::vector<std::string>{"main"});

  // The fault makes the backend refuse the "hover" label, and a failed build registers nothing
  // under it.
  fixture_.platform->faults().fail_window_build.insert("hover");
  EXPECT_FALSE(shell::WebviewWindowBuilder(app(), "hover", "hover.html").build());
  EXPECT_FALSE(app().get_window("hover"));
}

TEST_F(Handles, ADestroyedWindowLeavesTheRegistryAndItsHandlesFail) {
  auto window = shell::WebviewWindowBuilder(app(), "main", "index.html").build();
  ASSERT_TRUE(window);
  std::vector<WindowEvent::Kind> heard;
  ASSERT_TRUE(window->on_window_event([&](const WindowEvent &e) { heard.push_back(e.kind); }));

  // Listeners hear each fired event. With nothing preventing the close, CloseRequested is followed
  // by Destroyed.
  fixture_.platform->fire_window_event("main", {WindowEvent::Kind::Unfocused});
  fixture_.platform->fire_window_event("main", {WindowEvent::Kind::CloseRequested});
  EXPECT_EQ(heard, (std::vector{WindowEvent::Kind::Unfocused, WindowEvent::Kind::CloseRequested,
                                WindowEvent::Kind::Destroyed}));
  EXPECT_FALSE(app().get_window("main"));
  // The handle outlives its window, and calls on it fail with a message naming the label.
  const auto shown = window->show();
  ASSERT_FALSE(shown);
  EXPECT_EQ(shown.error().message, "window `main` has been destroyed");
}

TEST_F(Handles, WindowCallsReachTheBackendAndReportItsFailures) {
  auto window = shell::WebviewWindowBuilder(app(), "main", "index.html").visible(false).build();
  ASSERT_TRUE(window);
  // Negative coordinates pass through unchanged. The platform records each backend call as text,
  // e.g. "set_position 10 -20".
  ASSERT_TRUE(window->set_position({10, -20}));
  ASSERT_TRUE(window->show());
  EXPECT_EQ(window->is_visible(), true);
  // With this fault on, is_visible returns an error instead of a value. Visibility queries are not
  // recorded, so calls holds only set_position and show.
  fixture_.platform->faults().fail_visibility_query = true;
  EXPECT_FALSE(window->is_visible());
  EXPECT_EQ(fixture_.platform->window("main")->calls,
            (std::vector<std::string>{"set_position 10 -20", "show"}));
}

// Keeps the item handles beside the menu so tests can change entries after the menu is built.
struct TrayParts {
  shell::MenuItem show;
  shell::CheckMenuItem autostart;
  shell::Menu menu;
};

// Builds a three-entry menu: item "toggle_window" at index 0, a separator at 1 and check item
// "autostart" at 2, the same order the tray record shows. The create results are dereferenced
// without checks.
TrayParts make_menu(const shell::AppHandle &app) {
  auto show = shell::MenuItem::create(app, "toggle_window", "Pokaż okno", true);
  auto autostart = shell::CheckMenuItem::create(app, "autostart", "Uruchamiaj", true, false);
  auto separator = shell::Separator::create(app);
  auto menu = shell::Menu::with_items(app, {*show, *separator, *autostart});
  return TrayParts{*show, *autostart, *menu};
}

TEST_F(Handles, MenuEntriesChangeTheirRecordBeforeAndTheShownMenuAfterTheTrayIsBuilt) {
  TrayParts parts = make_menu(app());
  ASSERT_TRUE(parts.show.set_text("Ukryj okno")); // before: record only
  EXPECT_EQ(parts.show.text(), "Ukryj okno");

  std::promise<std::string> chosen;
  // The tray id "main" is the key for platform->tray and tray_by_id. Menu clicks reach
  // on_menu_event with the entry id, and a promise carries that id back because the callback may
  // run on another thread.
  auto tray = shell::TrayIconBuilder("main")
                  .tooltip("Radio Velmora")
                  .menu(parts.menu)
                  .show_menu_on_left_click(false)
                  .on_menu_event([&](const shell::AppHandle &, const shell::MenuEvent &event) {
                    chosen.set_value(event.id);
                  })
                  .build(app());
  ASSERT_TRUE(tray);
  auto record = fixture_.platform->tray("main");
  ASSERT_TRUE(record);
  // Entries appear in menu order, and the first one already has the text set before the tray
  // existed.
  ASSERT_EQ(record->menu.size(), 3U);
  EXPECT_EQ(record->menu[0].definition.text, "Ukryj okno");
  EXPECT_EQ(record->menu[1].definition.kind, shell::MenuEntryDefinition::Kind::Separator);
  EXPECT_FALSE(record->attributes.menu_on_left_click);

  // Once the tray exists, entry changes reach the backend record. Each set_tooltip is appended to
  // tooltips after the one set at build time.
  ASSERT_TRUE(parts.show.set_text("Pokaż okno"));
  ASSERT_TRUE(parts.autostart.set_checked(true));
  ASSERT_TRUE(tray->set_tooltip("Radio Velmora\nGra"));
  record = fixture_.platform->tray("main");
  EXPECT_EQ(record->menu[0].definition.text, "Pokaż okno");
  EXPECT_TRUE(record->menu[2].definition.checked);
  EXPECT_TRUE(parts.autostart.is_checked());
  EXPECT_EQ(record->tooltips, (std::vector<std::string>{"Radio Velmora", "Radio Velmora\nGra"}));

  // Fires a click on the entry with id "autostart" and waits up to answer_timeout for the
  // callback.
  fixture_.platform->fire_menu_event("main", "autostart");
  auto id = chosen.get_future();
  ASSERT_EQ(id.wait_for(shell_test::answer_timeout), std::future_status::ready);
  EXPECT_EQ(id.get(), "autostart");
  EXPECT_TRUE(app().tray_by_id("main"));
  EXPECT_FALSE(shell::TrayIconBuilder("main").build(app())); // ids are unique
}

TEST_F(Handles, AFailedTrayBuildLeavesTheEntriesUnbound) {
  TrayParts parts = make_menu(app());
  fixture_.platform->faults().fail_tray_build = true;
  // A failed tray build registers no tray and leaves the entries unbound. With fail_menu_entry on,
  // set_text still succeeds because it only updates the local record.
  EXPECT_FALSE(shell::TrayIconBuilder("main").menu(parts.menu).build(app()));
  EXPECT_FALSE(app().tray_by_id("main"));
  fixture_.platform->faults().fail_menu_entry = true;
  EXPECT_TRUE(parts.show.set_text("Ukryj okno")); // the record only: no backend call
}

TEST_F(Handles, TrayIconEventsCarryTheIcon) {
  std::promise<std::string> seen;
  auto tray =
      shell::TrayIconBuilder("main")
          .on_tray_icon_event([&](const shell::TrayIcon &icon, const shell::TrayIconEvent &) {
            // The callback gets the icon itself, and its id is the one given to the builder.
            seen.set_value(icon.id());
          })
          .build(app());
  ASSERT_TRUE(tray);
  // A default TrayIconEvent is enough because only the icon is checked.
  fixture_.platform->fire_tray_event("main", shell::TrayIconEvent{});
  auto id = seen.get_future();
  ASSERT_EQ(id.wait_for(shell_test::answer_timeout), std::future_status::ready);
  EXPECT_EQ(id.get(), "main");
}

} // namespace
