/*
 * Checks, through a table of cases, where position_near_tray puts a popup: centred under a known
 * tray rectangle, otherwise above or below the pointer, and in both cases held inside the work
 * area by the popup's margin. Each case sets the headless platform's monitors, pointer, tray icon
 * answer and faults before start(). It then stores a rectangle in the app state and compares the
 * window's position with the expected one, or with none when the window must not move. A rectangle
 * may be physical or logical, and the popup's size and margin are scaled by the factor of the
 * monitor the popup lands on.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "app_fixture.hpp"
#include "placement.hpp"
#include "popup_window.hpp"

namespace radio_velmora_tray {
namespace {

using shell::LogicalPosition;
using shell::LogicalSize;
using shell::PhysicalPosition;
using shell::PhysicalRect;
using shell::PhysicalSize;
using shell::Rect;
using testing_support::AppFixture;

// A monitor whose work area is its whole area, so the only inset is the popup's margin.
shell::Monitor monitor(PhysicalRect area, double scale) {
  return {area, area, scale};
}

// The screens of the worked examples, with a menu bar above the work area.
const shell::Monitor retina{{0, 0, 3024, 1964}, {0, 48, 3024, 1916}, 2};
const shell::Monitor plain{{0, 0, 1920, 1080}, {0, 25, 1920, 1055}, 1};
// Sits to the right of plain at scale 2, for a rectangle scaled by main's factor that lands on
// this monitor.
const shell::Monitor right_of_plain{{1920, 0, 3024, 1964}, {1920, 48, 3024, 1916}, 2};

Rect physical_rect(std::int32_t x, std::int32_t y, std::uint32_t w, std::uint32_t h) {
  return {PhysicalPosition{x, y}, PhysicalSize{w, h}};
}

Rect logical_rect(double x, double y, double w, double h) {
  return {LogicalPosition{x, y}, LogicalSize{w, h}};
}

// One row of the table: the platform as the app finds it, the rectangle already in the state, and
// the expected answer.
struct PlacementCase {
  std::string name;
  std::vector<shell::Monitor> monitors;
  // Index into monitors of the primary monitor; empty when there is none.
  std::optional<std::size_t> primary;
  std::optional<Rect> stored;    // AppState's tray_rect
  std::optional<Rect> tray_icon; // what the tray icon itself answers
  shell::PhysicalPoint pointer;
  PopupDefinition popup;
  std::optional<PhysicalPosition> expected; // none: not moved
  bool fail_cursor = false;
  bool fail_tray_rect = false;
};

// Makes gtest print a case by its name rather than its bytes.
void PrintTo(const PlacementCase &c, std::ostream *out) {
  *out << c.name;
}

class Placement : public AppFixture, public testing::WithParamInterface<PlacementCase> {};

// With no stored rectangle the tray icon is asked; when it fails, or the rectangle has zero width
// or height, the pointer is used; with neither a rectangle nor a pointer the window is not moved.
TEST_P(Placement, PutsTheWindowWhereTheArithmeticSays) {
  const auto &c = GetParam();
  // In NoMonitorAtTheAnchorUsesThePrimary, the centre −895 lies on no monitor, so the primary,
  // plain, is used and both coordinates are held at its inset, 0 + 12 and 25 + 12; with no primary
  // the window stays put.
  platform->set_monitors(c.monitors, c.primary);
  platform->set_cursor(c.pointer);
  platform->set_tray_rect(c.tray_icon);
  platform->faults().fail_cursor = c.fail_cursor;
  platform->faults().fail_tray_rect = c.fail_tray_rect;
  start();
  state().tray_rect.set(c.stored);
  const auto window = app().get_window(c.popup.label);
  ASSERT_TRUE(window);
  // Against the pointer, the window goes above when its top (pointer y minus height minus margin)
  // is at or below the work area's top, otherwise below at pointer y plus margin: 422 − 422 = 0
  // keeps it above, then held at 12, while 421 gives −1 and puts it at 421 + 12 = 433.
  position_near_tray(app(), *window, c.popup.width, c.popup.height, c.popup.margin);
  // Halves round away from zero: HalfRoundsUp centres on 1000.5, giving 1000.5 − 170 = 830.5 →
  // 831, and NegativeHalfRoundsDown gives −1169.5 → −1170.
  EXPECT_EQ(this->window(std::string(c.popup.label)).position, c.expected);
  // The icon's own answer is used, never stored.
  EXPECT_EQ(state().tray_rect.get(), c.stored);
}

// In SaturatesAtThirtyTwoBits the scale 1e8 makes main's 12-pixel margin 1.2e9 physical pixels, so
// x is held at the left inset 2e9 + 1.2e9 = 3.2e9, past the 32-bit maximum, and saturates to it,
// while y ends at the top inset 0 + 1.2e9.
constexpr auto int_max = std::numeric_limits<std::int32_t>::max();

// In UnderTheIcon the icon's centre is 1500 + 44 / 2 = 1522, and 1522 − 1182 = 340 is main's
// half-width at scale 2; y 72 is the work area's top 48 plus 24, main's margin at that scale.
// ClampedAtTheRightEdge would centre at 2972 − 340 = 2632, but it is held at 3024 − 680 − 24 =
// 2320. On plain at scale 1 the centre is 1711, so main lands at 1711 − 170 = 1541 and the toast
// at 1711 − 155 = 1556, with y held at 25 plus each margin.
INSTANTIATE_TEST_SUITE_P(
    Table, Placement,
    testing::Values(PlacementCase{"UnderTheIcon",
                                  {retina},
                                  0,
                                  physical_rect(1500, 0, 44, 48),
                                  {},
                                  {},
                                  main_popup,
                                  PhysicalPosition{1182, 72}},
                    PlacementCase{"ClampedAtTheRightEdge",
                                  {retina},
                                  0,
                                  physical_rect(2950, 0, 44, 48),
                                  {},
                                  {},
                                  main_popup,
                                  PhysicalPosition{2320, 72}},
                    PlacementCase{"HoverCard",
                                  {retina},
                                  0,
                                  physical_rect(2950, 0, 44, 48),
                                  {},
                                  {},
                                  hover_popup,
                                  PhysicalPosition{2356, 64}},
                    PlacementCase{"PointerWithoutRoomAbove",
                                  {retina},
                                  0,
                                  {},
                                  {},
                                  {1000, 30},
                                  main_popup,
                                  PhysicalPosition{660, 72}},
                    PlacementCase{"AbovePointer",
                                  {retina},
                                  0,
                                  {},
                                  {},
                                  {1000, 1500},
                                  main_popup,
                                  PhysicalPosition{660, 656}},
                    PlacementCase{"LogicalRectMain",
                                  {plain},
                                  0,
                                  logical_rect(1700, 0, 22, 24),
                                  {},
                                  {},
                                  main_popup,
                                  PhysicalPosition{1541, 37}},
                    PlacementCase{"LogicalRectToast",
                                  {plain},
                                  0,
                                  logical_rect(1700, 0, 22, 24),
                                  {},
                                  {},
                                  notification_popup,
                                  PhysicalPosition{1556, 33}},
                    // A logical rectangle is scaled by main's factor (that of the primary
                    // monitor, 1), not by the factor 2 of the monitor it lands on.
                    PlacementCase{"LogicalRectScaledByMain",
                                  {plain, right_of_plain},
                                  0,
                                  logical_rect(2600, 0, 22, 24),
                                  {},
                                  {},
                                  main_popup,
                                  PhysicalPosition{2271, 72}},
                    PlacementCase{"AskTheTrayIcon",
                                  {retina},
                                  0,
                                  {},
                                  physical_rect(1500, 0, 44, 48),
                                  {1000, 1500},
                                  main_popup,
                                  PhysicalPosition{1182, 72}},
                    PlacementCase{"TrayIconCannotTell",
                                  {retina},
                                  0,
                                  {},
                                  physical_rect(1500, 0, 44, 48),
                                  {1000, 1500},
                                  main_popup,
                                  PhysicalPosition{660, 656},
                                  false,
                                  true},
                    PlacementCase{"EmptyRectUsesThePointer",
                                  {retina},
                                  0,
                                  physical_rect(1500, 0, 0, 48),
                                  {},
                                  {1000, 1500},
                                  main_popup,
                                  PhysicalPosition{660, 656}},
                    PlacementCase{"FlatRectUsesThePointer",
                                  {retina},
                                  0,
                                  logical_rect(1500, 0, 44, 0),
                                  {},
                                  {1000, 1500},
                                  main_popup,
                                  PhysicalPosition{660, 656}},
                    PlacementCase{
                        "NoPointerNoMove", {retina}, 0, {}, {}, {}, main_popup, std::nullopt, true},
                    // A window whose top would be exactly at the work area's top stays
                    // above the pointer (and is then held at the inset).
                    PlacementCase{"TopExactlyAtTheEdgeStaysAbove",
                                  {monitor({0, 0, 1000, 1000}, 1)},
                                  0,
                                  {},
                                  {},
                                  {500, 422},
                                  main_popup,
                                  PhysicalPosition{330, 12}},
                    PlacementCase{"OnePixelHigherGoesBelow",
                                  {monitor({0, 0, 1000, 1000}, 1)},
                                  0,
                                  {},
                                  {},
                                  {500, 421},
                                  main_popup,
                                  PhysicalPosition{330, 433}},
                    PlacementCase{"NoMonitorAtTheAnchorUsesThePrimary",
                                  {monitor({5000, 0, 1920, 1080}, 1), plain},
                                  1,
                                  physical_rect(-900, -900, 10, 10),
                                  {},
                                  {},
                                  main_popup,
                                  PhysicalPosition{12, 37}},
                    PlacementCase{"NoPrimaryNoMove",
                                  {monitor({5000, 0, 1920, 1080}, 1)},
                                  std::nullopt,
                                  physical_rect(-900, -900, 10, 10),
                                  {},
                                  {},
                                  main_popup,
                                  std::nullopt},
                    PlacementCase{"HalfRoundsUp",
                                  {monitor({-5000, 0, 10000, 1000}, 1)},
                                  0,
                                  physical_rect(1000, 0, 1, 10),
                                  {},
                                  {},
                                  main_popup,
                                  PhysicalPosition{831, 22}},
                    PlacementCase{"NegativeHalfRoundsDown",
                                  {monitor({-5000, 0, 10000, 1000}, 1)},
                                  0,
                                  physical_rect(-1000, 0, 1, 10),
                                  {},
                                  {},
                                  main_popup,
                                  PhysicalPosition{-1170, 22}},
                    PlacementCase{"SaturatesAtThirtyTwoBits",
                                  {monitor({2000000000, 0, 4000000000u, 1000}, 1e8)},
                                  0,
                                  {},
                                  {},
                                  {2100000000.0, 500},
                                  main_popup,
                                  PhysicalPosition{int_max, 1200000000}}),
    [](const auto &info) { return info.param.name; });

TEST_F(AppFixture, ALogicalRectIsScaledByOneWhenMainIsMissing) {
  platform->set_monitors({retina}, 0);
  start([](shell::App &app) -> shell::Result<void> {
    auto toast =
        build_popup_window(app.handle(), "notification", "notification.html", 310, 86, false);
    // A failed build becomes the setup's error.
    return toast ? shell::Result<void>{} : std::unexpected(toast.error());
  });
  state().tray_rect.set(logical_rect(750, 0, 22, 24));
  // The toast's width of 310 becomes 620 at the monitor's scale 2, so centring subtracts 310, and
  // the inset is 48 + 2 × 8 = 64.
  position_near_tray(app(), *app().get_window("notification"), 310, 86, 8);
  // Centre x 761 in physical pixels (1522 had it been scaled by the
  // monitor's 2): x = 761 - 310; y held at the inset.
  EXPECT_EQ(window("notification").position, (PhysicalPosition{451, 64}));
}

} // namespace
} // namespace radio_velmora_tray
