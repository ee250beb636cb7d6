#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "app_fixture.hpp"
#include "station_settings.hpp"
#include "visibility.hpp"

namespace radio_velmora_tray {
namespace {

using shell::TrayIconEvent;
using testing_support::AppFixture;
using testing_support::count_events;
using Kind = TrayIconEvent::Kind;

using TrayMenu = testing_support::StartedApp;

// Opening the popup focuses it and asks its page to refresh metadata once; the second choice
// closes it.
TEST_F(TrayMenu, ToggleWindowOpensAndClosesThePopup) {
  choose("toggle_window");
  EXPECT_TRUE(visible("main"));
  EXPECT_TRUE(window("main").focused);
  EXPECT_EQ(count_events(window("main"), "metadata:refresh"), 1u);
  choose("toggle_window");
  EXPECT_FALSE(visible("main"));
}

// When the popup is hidden, player:toggle is followed by the metadata:refresh of showing it. When
// the popup is already shown, only player:toggle is sent and the popup stays open.
TEST_F(TrayMenu, TogglePlayAsksThePlayerAndShowsAHiddenPopup) {
  choose("toggle_play");
  const auto events = window("main").events;
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].first, "player:toggle");
  EXPECT_EQ(events[1].first, "metadata:refresh");
  EXPECT_TRUE(visible("main"));
  choose("toggle_play");
  EXPECT_EQ(window("main").events.size(), 3u);
  EXPECT_EQ(window("main").events.back().first, "player:toggle");
  EXPECT_TRUE(visible("main"));
}

// Refresh emits only to the main page and does not show the popup.
TEST_F(TrayMenu, RefreshReachesOnlyThePlayerPage) {
  choose("refresh");
  EXPECT_EQ(count_events(window("main"), "metadata:refresh"), 1u);
  EXPECT_TRUE(window("hover").events.empty());
  EXPECT_TRUE(window("notification").events.empty());
  EXPECT_FALSE(visible("main"));
}

TEST_F(TrayMenu, WebsiteOpensTheStationSiteWithoutHidingThePopup) {
  open_popup();
  choose("website");
  EXPECT_EQ(platform->opened_urls(),
            std::vector<std::string>{std::string("https://") + station::site_host + "/"});
  EXPECT_TRUE(visible("main"));
  platform->faults().fail_open_url = true;
  choose("website"); // the failure is dropped
  EXPECT_TRUE(visible("main"));
}

// Steps run in order on one app. Each step sets the plugin state and faults, chooses autostart,
// clears the faults and then checks. The action flips the queried state, and a failed query counts
// as off. For example, {true, false, true, true} tries to disable, fails, and leaves the plugin
// and the mark on.
TEST_F(TrayMenu, AutostartTogglesAndTheMarkShowsTheResult) {
  struct Step {
    bool enabled_before;
    bool fail_query;
    bool fail_change;
    bool enabled_after;
  };
  const Step steps[] = {
      {false, false, false, true},
      {true, false, false, false},
      // Enabling fails: the mark shows the unchanged state.
      {false, false, true, false},
      {true, false, true, true},
      // The plugin cannot tell: enable; the mark then reads the failure as off.
      {false, true, false, true},
  };
  for (const auto &step : steps) {
    platform->set_autostart_enabled(step.enabled_before);
    platform->faults().fail_autostart_query = step.fail_query;
    platform->faults().fail_autostart_change = step.fail_change;
    choose("autostart");
    platform->faults().fail_autostart_query = false;
    platform->faults().fail_autostart_change = false;
    EXPECT_EQ(platform->autostart_enabled(), step.enabled_after);
    // The mark is set during the choice, so a failed query leaves it clear even when enabling
    // succeeded.
    EXPECT_EQ(menu_checked("autostart"), step.enabled_after && !step.fail_query);
  }
}

// Ids are matched exactly, so case, a trailing space, a hyphen or a separator's kind trigger
// nothing, and the window label keeps its shown-state text.
TEST_F(TrayMenu, UnknownIdsDoNothing) {
  for (const char *id : {"", "Quit", "quit ", "toggle-window", "separator"})
    choose(id);
  EXPECT_FALSE(visible("main"));
  EXPECT_TRUE(window("main").events.empty());
  EXPECT_TRUE(platform->opened_urls().empty());
  EXPECT_EQ(menu_text("toggle_window"), "Pokaż okno");
}

// Quit already ended the loop with code 0, so the 7 passed to stop is not what comes back.
TEST_F(TrayMenu, QuitEndsTheLoopWithCodeZero) {
  choose("quit");
  EXPECT_EQ(stop(7), 0);
}

// Only a released left Click acts. Each event gets its own x so the rectangles differ, and
// tray_rect equals an event's rectangle only when that event acted. Ignored events therefore leave
// the stored rectangle alone.
TEST_F(TrayMenu, OnlyALeftClickReleasedTogglesAndStoresTheRectangle) {
  struct Case {
    Kind kind;
    shell::MouseButton button;
    shell::ButtonState state;
    bool acts;
  };
  const Case cases[] = {
      {Kind::Click, shell::MouseButton::Right, shell::ButtonState::Up, false},
      {Kind::Click, shell::MouseButton::Middle, shell::ButtonState::Up, false},
      {Kind::Click, shell::MouseButton::Left, shell::ButtonState::Down, false},
      {Kind::DoubleClick, shell::MouseButton::Right, shell::ButtonState::Up, false},
      {Kind::Click, shell::MouseButton::Left, shell::ButtonState::Up, true},
  };
  std::int32_t x = 100;
  for (const auto &c : cases) {
    TrayIconEvent event{
        c.kind, "main", {}, {shell::PhysicalPosition{x++, 0}, shell::PhysicalSize{44, 48}}};
    event.button = c.button;
    event.state = c.state;
    platform->fire_tray_event("main", event);
    EXPECT_EQ(visible("main"), c.acts);
    EXPECT_EQ(state().tray_rect.get() == event.rect, c.acts);
  }
}

// A double click toggles playback once, shows the popup and stores the rectangle.
TEST_F(TrayMenu, ALeftDoubleClickTogglesPlayback) {
  fire_tray(Kind::DoubleClick);
  EXPECT_EQ(count_events(window("main"), "player:toggle"), 1u);
  EXPECT_TRUE(visible("main"));
  EXPECT_TRUE(state().tray_rect.get().has_value());
}

// Two Click events alone are never read as a double click: the popup opens and closes, and
// playback is untouched.
TEST_F(TrayMenu, TwoQuickClicksAreTwoToggles) {
  click_tray();
  click_tray();
  EXPECT_FALSE(visible("main"));
  EXPECT_EQ(count_events(window("main"), "player:toggle"), 0u);
}

// What an X tray reports for a double click: each press and release, with
// the double click between the second press and its release.
TEST_F(TrayMenu, ADoubleClickAsXReportsItTogglesPlaybackOnce) {
  using shell::ButtonState;
  // Trace of the visibility after each event: press 1 false, release 1 true, press 2 true,
  // DoubleClick true, release 2 false. The DoubleClick counts although its state is Down, and
  // toggles playback once.
  const std::pair<Kind, ButtonState> sequence[] = {
      {Kind::Click, ButtonState::Down}, {Kind::Click, ButtonState::Up},
      {Kind::Click, ButtonState::Down}, {Kind::DoubleClick, ButtonState::Down},
      {Kind::Click, ButtonState::Up},
  };
  std::vector<bool> shown;
  for (const auto &[kind, button_state] : sequence) {
    shell::TrayIconEvent event{
        kind, "main", {1522, 24}, {shell::PhysicalPosition{1500, 0}, shell::PhysicalSize{44, 48}}};
    event.button = shell::MouseButton::Left;
    event.state = button_state;
    platform->fire_tray_event("main", event);
    shown.push_back(visible("main"));
  }
  EXPECT_EQ(count_events(window("main"), "player:toggle"), 1u);
  // Each release toggles the popup; the double click finds it open already.
  EXPECT_EQ(shown, (std::vector<bool>{false, true, true, true, false}));
}

// Entering the icon arms the hover card, which shows after 260 ms on the fake clock. A second
// launch then shows the popup, hides the card and switches the toggle_window label.
TEST_F(TrayMenu, ASecondLaunchOpensThePopupWithTheCardsHidden) {
  fire_tray(Kind::Enter);
  wait_for_sleepers(1);
  advance(std::chrono::milliseconds(260));
  ASSERT_TRUE(testing_support::eventually([&] { return visible("hover"); }));
  settle();
  // The plugin calls back on a thread of its own.
  std::thread launch([app = app()] { on_second_instance(app, {"x", "--flag"}, "/elsewhere"); });
  launch.join();
  EXPECT_TRUE(visible("main"));
  EXPECT_FALSE(visible("hover"));
  EXPECT_EQ(menu_text("toggle_window"), "Ukryj okno");
  // Again while shown: placed, focused and refreshed again.
  platform->set_window_focused("main", false);
  std::thread again([app = app()] { on_second_instance(app, {}, ""); });
  again.join();
  EXPECT_TRUE(window("main").focused);
  EXPECT_EQ(count_events(window("main"), "metadata:refresh"), 3u);
}

} // namespace
} // namespace radio_velmora_tray
