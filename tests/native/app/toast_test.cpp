/*
 * Exercises the track-change toast through the set_metadata command on the fixture's fake clock.
 * The first line after start is only remembered. A later, different display line shows the
 * notification window under the tray icon without focus, and starts a hide thread that hides it
 * 4.5 s after that show. A newer toast makes older hide threads do nothing, and opening the popup
 * hides the toast and cancels its pending hide. Values without a non-empty string raw line are
 * still forwarded but never toast, and without a notification window a change is only remembered.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app_fixture.hpp"
#include "popup_window.hpp"

namespace radio_velmora_tray {
namespace {

using shell::Json;
using testing_support::AppFixture;
using testing_support::eventually;
using namespace std::chrono_literals;

// Starts the app and stores a tray rectangle, which the toast is placed from: 44x48 at x 1500.
class Toast : public AppFixture {
protected:
  void SetUp() override {
    start();
    state().tray_rect.set(
        shell::Rect{shell::PhysicalPosition{1500, 0}, shell::PhysicalSize{44, 48}});
  }
  // Sends metadata through the command the page uses. The command must succeed and answer null.
  void publish(const Json &metadata) {
    const auto [ok, value] = invoke("set_metadata", {{"metadata", metadata}});
    ASSERT_TRUE(ok) << value.dump();
    ASSERT_EQ(value, nullptr);
  }
  // Minimal metadata whose display line and raw line are the same text.
  static Json track(const std::string &line) {
    return {{"displayLine", line}, {"raw", line}, {"updatedAt", 1}};
  }
  // Counts only "show" calls on the notification window; set_position and other calls are ignored.
  [[nodiscard]] std::size_t shows() const {
    std::size_t count = 0;
    for (const auto &call : window("notification").calls)
      count += call == "show";
    return count;
  }
};

// With no earlier line there is nothing to compare against, so no toast is shown and no hide
// thread sleeps.
TEST_F(Toast, TheFirstLineIsOnlyRemembered) {
  publish(track("Pierwszy - Utwór"));
  settle();
  EXPECT_EQ(state().last_notified_text.get(), "Pierwszy - Utwór");
  EXPECT_EQ(shows(), 0u);
  EXPECT_EQ(clock->sleepers(), 0u);
}

TEST_F(Toast, ANewLineShowsTheToastUnderTheIconWithoutFocusForFourAndAHalfSeconds) {
  publish(track("A - 1"));
  publish(track("B - 2"));
  const auto toast = window("notification");
  EXPECT_TRUE(toast.visible);
  EXPECT_FALSE(toast.focused);
  EXPECT_EQ(toast.position, (shell::PhysicalPosition{1212, 64}));
  EXPECT_EQ(state().last_notified_text.get(), "B - 2");

  // The hide thread must be asleep on the fake clock before time is advanced, so the 4499 ms is
  // measured from its wait.
  wait_for_sleepers(1);
  // At 4499 ms the toast is one millisecond short of its hide. The last millisecond wakes the
  // thread, and the hide runs off this thread, hence eventually().
  advance(4499ms);
  settle();
  EXPECT_TRUE(visible("notification"));
  advance(1ms);
  EXPECT_TRUE(eventually([&] { return !visible("notification"); }));
}

// Raw line, cover, show name and timestamp all change, but the display line does not, and only the
// display line decides a toast.
TEST_F(Toast, AnUnchangedLineNeverToastsWhateverElseChanged) {
  publish(track("A - 1"));
  publish({{"displayLine", "A - 1"},
           {"raw", "a-1"},
           {"coverUrl", "https://x/c.jpg"},
           {"showName", "Nocna zmiana"},
           {"updatedAt", 2}});
  EXPECT_EQ(shows(), 0u);
}

// B is remembered while the popup is open, even though no toast is shown. After the popup closes,
// B arriving again matches the remembered line, so still nothing shows.
TEST_F(Toast, ALineArrivingWhileThePopupIsVisibleIsRememberedWithoutAToast) {
  publish(track("A - 1"));
  open_popup();
  publish(track("B - 2"));
  EXPECT_EQ(state().last_notified_text.get(), "B - 2");
  click_tray();
  ASSERT_FALSE(visible("main"));
  publish(track("B - 2"));
  EXPECT_EQ(shows(), 0u);
}

// Timeline: B shows at 0 ms with a hide due at 4500 ms, and C shows at 2000 ms with a hide due at
// 6500 ms. At 4500 ms the first thread finds a newer toast and leaves it. The toast is still
// visible at 6499 ms and hidden at 6500 ms.
TEST_F(Toast, TwoChangesTwoSecondsApartHideFourAndAHalfSecondsAfterTheSecond) {
  publish(track("A - 1"));
  publish(track("B - 2"));
  wait_for_sleepers(1);
  advance(2000ms);
  publish(track("C - 3"));
  EXPECT_EQ(shows(), 2u);
  const auto calls = window("notification").calls;
  // Each show places the window again rather than reusing the earlier position.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "set_position 1212 64"), 2)
      << "placed anew each time";
  // Both hide threads must be sleeping before the clock moves.
  wait_for_sleepers(2);
  advance(2500ms); // the first hide thread wakes and finds a newer toast
  settle();
  EXPECT_TRUE(visible("notification"));
  advance(1999ms);
  settle();
  EXPECT_TRUE(visible("notification"));
  advance(1ms);
  EXPECT_TRUE(eventually([&] { return !visible("notification"); }));
}

// Opening the popup hides the toast at once. The call count taken afterwards proves the hide
// thread woken at 4500 ms adds no call.
TEST_F(Toast, OpeningThePopupHidesTheToastAndCancelsItsHide) {
  publish(track("A - 1"));
  publish(track("B - 2"));
  wait_for_sleepers(1);
  open_popup();
  EXPECT_FALSE(visible("notification"));
  const auto hides = window("notification").calls.size();
  advance(4500ms);
  settle();
  EXPECT_EQ(window("notification").calls.size(), hides) << "the stale hide thread did nothing";
}

// None of these values is an object with a non-empty string raw line; "D - 4" shows that a display
// line alone is not enough. Each value is still sent to the main page as metadata:update and
// returned by get_metadata unchanged.
TEST_F(Toast, ValuesWithoutARawLineNeverToastAndLeaveTheRememberedLine) {
  publish(track("A - 1"));
  for (const Json &value :
       {Json(nullptr), Json("B - 2"), Json(7), Json::array({track("C")}),
        Json{{"displayLine", "D - 4"}, {"raw", ""}}, Json{{"displayLine", "E"}, {"raw", 5}}}) {
    publish(value);
    EXPECT_EQ(window("main").events.back(),
              (std::pair<std::string, Json>{"metadata:update", value}));
    EXPECT_EQ(state().last_notified_text.get(), "A - 1") << value.dump();
    EXPECT_EQ(invoke("get_metadata").second, value);
  }
  EXPECT_EQ(shows(), 0u);
}

// An empty display line falls back to the raw line. This is the first publish, so the line is only
// remembered.
TEST_F(Toast, AnEmptyDisplayLineFallsBackToTheRawLine) {
  publish({{"displayLine", ""}, {"raw", "SUROWY"}});
  EXPECT_EQ(state().last_notified_text.get(), "SUROWY");
}

// This setup builds only the main window. Track changes still succeed and are remembered, but the
// generation counter stays 0 and main is never shown in the toast's place.
TEST_F(AppFixture, WithoutANotificationWindowATrackChangeIsOnlyRemembered) {
  start([](shell::App &app) -> shell::Result<void> {
    auto main = build_popup_window(app.handle(), "main", "index.html", 340, 410, true);
    return main ? shell::Result<void>{} : std::unexpected(main.error());
  });
  for (const char *line : {"A - 1", "B - 2"}) {
    const auto [ok, value] = invoke("set_metadata", {{"metadata", {{"raw", line}}}});
    EXPECT_TRUE(ok);
    EXPECT_EQ(value, nullptr);
  }
  EXPECT_EQ(state().last_notified_text.get(), "B - 2");
  EXPECT_EQ(state().notification_generation.load(), 0u);
  const auto calls = window("main").calls;
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "show"), 0);
}

} // namespace
} // namespace radio_velmora_tray
