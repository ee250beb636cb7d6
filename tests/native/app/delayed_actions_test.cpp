/*
 * Drives the app's timed tray behaviour through a fake clock: the hover card that follows the tray
 * icon's Enter and Leave events, the popup's hide after it loses focus, and the short span after
 * that hide in which toggles are ignored. Each test fires a platform event and waits until the
 * expected number of delayed actions are asleep on the clock. Only then does it advance the clock,
 * so the clock never moves before an action has started waiting. The steps stop one millisecond
 * short of each delay and then cross it, so both sides of every boundary are checked.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app_fixture.hpp"

namespace radio_velmora_tray {
namespace {

using shell::TrayIconEvent;
using testing_support::AppFixture;
using testing_support::count_events;
using testing_support::eventually;
using namespace std::chrono_literals;
using Kind = TrayIconEvent::Kind;

class DelayedActions : public testing_support::StartedApp {
protected:
  // Counts every "show" recorded on the hover window, so a card shown and hidden again still
  // counts once.
  [[nodiscard]] std::size_t hover_shows() const {
    const auto calls = window("hover").calls;
    return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), "show"));
  }
  // The popup loses the focus: its automatic hide is pending.
  void blur_popup() {
    platform->set_window_focused("main", false);
    platform->fire_window_event("main", {shell::WindowEvent::Kind::Unfocused});
    // Waiting for one sleeper makes sure the 80 ms hide is already waiting on the clock before a
    // test advances it.
    wait_for_sleepers(1);
  }
};

TEST_F(DelayedActions, TheHoverCardShowsTwoHundredSixtyMillisecondsAfterEnter) {
  fire_tray(Kind::Enter);
  wait_for_sleepers(1);
  // 259 ms is one short of the 260 ms show delay; the next millisecond crosses it.
  advance(259ms);
  settle();
  EXPECT_EQ(hover_shows(), 0u);
  // Taken while the card is still hidden, so the check below proves that showing the card asks
  // main for exactly one metadata refresh.
  const auto refreshes = count_events(window("main"), "metadata:refresh");
  advance(1ms);
  ASSERT_TRUE(eventually([&] { return visible("hover"); }));
  settle();
  const auto hover = window("hover");
  EXPECT_FALSE(hover.focused);
  EXPECT_EQ(hover.position, (shell::PhysicalPosition{1196, 64}));
  EXPECT_EQ(count_events(window("main"), "metadata:refresh"), refreshes + 1);
  EXPECT_TRUE(window("hover").events.empty());

  fire_tray(Kind::Leave);
  wait_for_sleepers(1);
  // The hide after Leave waits 140 ms: 139 leaves the card up, and the 140th millisecond hides it.
  advance(139ms);
  settle();
  EXPECT_TRUE(visible("hover"));
  advance(1ms);
  EXPECT_TRUE(eventually([&] { return !visible("hover"); }));
}

TEST_F(DelayedActions, EnterAndLeaveWithinTheShowDelayNeverShowTheCard) {
  fire_tray(Kind::Enter);
  wait_for_sleepers(1);
  advance(100ms);
  fire_tray(Kind::Leave);
  // Two sleepers: the show still waiting from Enter and the hide from Leave.
  wait_for_sleepers(2);
  advance(140ms); // the hide acts: it is the latest
  advance(20ms);  // the show wakes and finds itself superseded
  settle();
  EXPECT_EQ(hover_shows(), 0u);
  // Both delayed actions have woken, so nothing is left waiting on the clock.
  EXPECT_EQ(clock->sleepers(), 0u);
}

TEST_F(DelayedActions, EnteringAgainWithinTheHideDelayKeepsTheCard) {
  fire_tray(Kind::Enter);
  wait_for_sleepers(1);
  advance(260ms);
  ASSERT_TRUE(eventually([&] { return visible("hover"); }));
  settle();
  fire_tray(Kind::Leave);
  wait_for_sleepers(1);
  advance(100ms);
  // Entering again 100 ms into the 140 ms hide delay.
  fire_tray(Kind::Enter);
  wait_for_sleepers(2);
  advance(40ms); // the leave's hide wakes, superseded
  settle();
  EXPECT_TRUE(visible("hover"));
}

TEST_F(DelayedActions, NoHoverCardOverAnOpenPopup) {
  open_popup();
  // Enter over an open popup must not even schedule a show: the generation stays as it was and
  // nothing sleeps.
  const auto generation = state().hover_generation.load();
  fire_tray(Kind::Enter);
  EXPECT_EQ(state().hover_generation.load(), generation);
  settle();
  EXPECT_EQ(clock->sleepers(), 0u);
  EXPECT_EQ(hover_shows(), 0u);
}

TEST_F(DelayedActions, APopupOpenedDuringTheShowDelayCancelsTheCard) {
  fire_tray(Kind::Enter);
  wait_for_sleepers(1);
  advance(200ms);
  open_popup();
  // At 260 ms the show wakes, finds the popup open and does nothing.
  advance(60ms);
  settle();
  EXPECT_EQ(hover_shows(), 0u);
}

TEST_F(DelayedActions, MovingOverTheIconOnlyStoresTheRectangle) {
  TrayIconEvent event{
      Kind::Move, "main", {1, 2}, {shell::PhysicalPosition{7, 8}, shell::PhysicalSize{9, 10}}};
  platform->fire_tray_event("main", event);
  // Move stores the icon's rectangle but schedules nothing, so the generation is still 0.
  EXPECT_EQ(state().tray_rect.get(), event.rect);
  EXPECT_EQ(state().hover_generation.load(), 0u);
  // Leaving stores nothing.
  TrayIconEvent leave{
      Kind::Leave, "main", {}, {shell::PhysicalPosition{70, 80}, shell::PhysicalSize{1, 1}}};
  platform->fire_tray_event("main", leave);
  EXPECT_EQ(state().tray_rect.get(), event.rect);
}

TEST_F(DelayedActions, ThePopupHidesEightyMillisecondsAfterLosingTheFocus) {
  open_popup();
  blur_popup();
  advance(79ms);
  settle();
  EXPECT_TRUE(visible("main"));
  advance(1ms);
  ASSERT_TRUE(eventually([&] { return !visible("main"); }));
  settle();
  // The hide records the clock's time, which later toggles are measured against.
  EXPECT_EQ(state().last_blur_hide.get(), clock->now());
  EXPECT_EQ(menu_text("toggle_window"), "Pokaż okno");
}

TEST_F(DelayedActions, ThePopupStaysWhenItHasTheFocusAgainOrIsHiddenAlready) {
  open_popup();
  blur_popup();
  platform->set_window_focused("main", true);
  advance(80ms);
  settle();
  EXPECT_TRUE(visible("main"));
  // A skipped hide records no time, so no later toggle is blocked.
  EXPECT_FALSE(state().last_blur_hide.get());

  blur_popup();
  click_tray(); // the toggle comes first and hides it
  advance(80ms);
  settle();
  EXPECT_FALSE(visible("main"));
  EXPECT_FALSE(state().last_blur_hide.get());
}

TEST_F(DelayedActions, AFailedFocusQueryCountsAsNotFocused) {
  open_popup();
  blur_popup();
  platform->set_window_focused("main", true);
  // The window reports focus, but the query itself fails, and the hide still goes ahead.
  platform->faults().fail_focus_query = true;
  advance(80ms);
  EXPECT_TRUE(eventually([&] { return !visible("main"); }));
}

TEST_F(DelayedActions, AToggleWithinFourHundredMillisecondsOfTheBlurHideIsIgnored) {
  open_popup();
  blur_popup();
  advance(80ms);
  ASSERT_TRUE(eventually([&] { return state().last_blur_hide.get().has_value(); }));
  settle();
  // 399 ms after the hide, both the tray click and the menu's toggle entry are ignored; at 400 ms
  // the click shows the popup again.
  advance(399ms);
  click_tray();
  EXPECT_FALSE(visible("main"));
  choose("toggle_window");
  EXPECT_FALSE(visible("main"));
  advance(1ms);
  click_tray();
  EXPECT_TRUE(visible("main"));
}

TEST_F(DelayedActions, AClockThatWentBackCountsAsNoTimeElapsed) {
  // A hide stamped an hour ahead gives a negative elapsed time, taken as zero, which falls inside
  // the 400 ms span, so the click is ignored.
  state().last_blur_hide.set(clock->now() + 1h);
  click_tray();
  EXPECT_FALSE(visible("main"));
}

} // namespace
} // namespace radio_velmora_tray
