/*
 * Runs setup through AppFixture's headless platform and checks everything it builds. This covers
 * the accessory policy, the creation order of the three hidden windows, and each window's page,
 * size and flags. It also covers the Glass backdrop with its Popover fallback, and the tray icon
 * with its tooltips and eight-entry menu. The autostart check mark is read from the plugin at
 * start. The SetupFailure cases inject one build fault each. They check that setup_app returns an
 * error at that step, keeping only the windows built before it (all hidden), with no tray icon and
 * no stored menu items.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_fixture.hpp"
#include "setup.hpp"

namespace radio_velmora_tray {
namespace {

using shell::MenuEntryDefinition;
using testing_support::AppFixture;
using Kind = MenuEntryDefinition::Kind;

// start() runs the default setup. window_labels is compared as an ordered list, so creation order
// is part of the check.
TEST_F(AppFixture, SetupMakesAnAccessoryWithThreeHiddenWindows) {
  start();
  EXPECT_TRUE(platform->accessory_policy_set());
  EXPECT_EQ(platform->window_labels(), (std::vector<std::string>{"main", "hover", "notification"}));
  struct Expected {
    std::string label;
    std::string page;
    double width;
    double height;
    bool focus;
    bool ignores_cursor;
  };
  // Only main takes focus, both for the window and its webview. Only hover ignores the cursor.
  const Expected expected[] = {
      {"main", "index.html", 340, 410, true, false},
      {"hover", "hover.html", 326, 112, false, true},
      {"notification", "notification.html", 310, 86, false, false},
  };
  for (const auto &e : expected) {
    const auto record = window(e.label);
    const auto &a = record.attributes;
    EXPECT_EQ(a.page, e.page);
    EXPECT_EQ(a.title, "Radio Velmora");
    EXPECT_EQ(a.width, e.width);
    EXPECT_EQ(a.height, e.height);
    EXPECT_EQ(a.focused, e.focus);
    EXPECT_EQ(a.webview_focus, e.focus);
    // Every window shares these off flags and the on flags below, whatever its label. The label is
    // streamed to say which window broke the rule.
    EXPECT_FALSE(a.resizable || a.minimizable || a.maximizable || a.visible || a.decorations ||
                 a.always_on_bottom)
        << e.label;
    EXPECT_TRUE(a.transparent && a.always_on_top && a.visible_on_all_workspaces && a.shadow &&
                a.skip_taskbar && a.autoplay)
        << e.label;
    EXPECT_FALSE(record.visible) << e.label;
    EXPECT_EQ(record.ignores_cursor, e.ignores_cursor) << e.label;
    // backdrops records each backdrop applied, so a lone Glass means no fallback ran when glass
    // works.
    EXPECT_EQ(record.backdrops, std::vector<shell::Backdrop>{shell::Backdrop::Glass}) << e.label;
    // No position is set during setup.
    EXPECT_FALSE(record.position) << e.label;
  }
}

// fail_glass must be set before start() so that setup sees it. The failed glass attempt leaves no
// entry, so each window records only Popover.
TEST_F(AppFixture, WithoutGlassEveryWindowGetsThePopoverBackdrop) {
  platform->faults().fail_glass = true;
  start();
  for (const char *label : {"main", "hover", "notification"})
    EXPECT_EQ(window(label).backdrops, std::vector<shell::Backdrop>{shell::Backdrop::Popover})
        << label;
}

// The icon is a 36x36 template image, and left clicks do not open the menu.
TEST_F(AppFixture, SetupBuildsTheTrayIconWithItsMenuAndFirstTooltip) {
  start();
  const auto record = tray();
  const auto &a = record.attributes;
  EXPECT_EQ(a.id, "main");
  ASSERT_TRUE(a.icon);
  EXPECT_EQ(a.icon->width, 36u);
  EXPECT_EQ(a.icon->height, 36u);
  EXPECT_TRUE(a.icon_is_template);
  EXPECT_FALSE(a.menu_on_left_click);
  // Two tooltips are recorded: the station name alone, then the three-line text built from state.
  // With no metadata the track line falls back to the station name, followed by the stopped
  // status.
  EXPECT_EQ(record.tooltips,
            (std::vector<std::string>{"Radio Velmora", "Radio Velmora\nRadio Velmora\nStop"}));

  // Every entry is expected enabled and unchecked, including autostart, because the platform's
  // autostart state starts off here. Separators are compared by kind only.
  const std::vector<MenuEntryDefinition> menu = {
      {Kind::Item, "toggle_window", "Pokaż okno", true, false},
      {Kind::Item, "toggle_play", "Odtwórz", true, false},
      {Kind::Separator, "", "", true, false},
      {Kind::Item, "refresh", "Odśwież informacje", true, false},
      {Kind::Check, "autostart", "Uruchamiaj przy starcie systemu", true, false},
      {Kind::Separator, "", "", true, false},
      {Kind::Item, "website", "Strona Radio Velmora", true, false},
      {Kind::Item, "quit", "Zamknij", true, false},
  };
  // Checking the size first keeps the index loop from reading past record.menu.
  ASSERT_EQ(record.menu.size(), menu.size());
  for (std::size_t i = 0; i < menu.size(); ++i) {
    const auto &definition = record.menu[i].definition;
    EXPECT_EQ(definition.kind, menu[i].kind) << i;
    // Separators carry no id or text worth comparing, so only their kind is checked.
    if (definition.kind == Kind::Separator)
      continue;
    EXPECT_EQ(definition.id, menu[i].id) << i;
    EXPECT_EQ(definition.text, menu[i].text) << i;
    EXPECT_TRUE(definition.enabled) << i;
    EXPECT_EQ(definition.checked, menu[i].checked) << i;
  }
  // State keeps handles to the three entries whose label or mark change later. Their ids must
  // match the menu definitions.
  const auto items = state().menu_items.get();
  ASSERT_TRUE(items);
  EXPECT_EQ(items->toggle_window.id(), "toggle_window");
  EXPECT_EQ(items->toggle_play.id(), "toggle_play");
  EXPECT_EQ(items->autostart.id(), "autostart");
}

// Autostart is enabled before start(), so setup's query reads it and sets the mark.
TEST_F(AppFixture, TheAutostartMarkFollowsThePluginAtStart) {
  platform->set_autostart_enabled(true);
  start();
  EXPECT_TRUE(menu_checked("autostart"));
}

// The plugin is enabled, but its query fails, so setup leaves the mark clear rather than guessing.
TEST_F(AppFixture, AnUnansweredAutostartQueryLeavesTheMarkClear) {
  platform->set_autostart_enabled(true);
  platform->faults().fail_autostart_query = true;
  start();
  EXPECT_FALSE(menu_checked("autostart"));
}

// name labels the instance, fault is applied to the platform's faults before start(), and windows
// lists the labels expected to exist after the failure.
struct FailureCase {
  std::string name;
  std::function<void(shell::headless::Faults &)> fault;
  std::vector<std::string> windows;
};

// Prints only the name, so failures identify the case without trying to print the std::function.
void PrintTo(const FailureCase &c, std::ostream *out) {
  *out << c.name;
}

class SetupFailure : public AppFixture, public testing::WithParamInterface<FailureCase> {};

// The custom setup captures setup_app's result and then reports success. This keeps the loop
// running so the windows, tray and state can be inspected after the failure.
TEST_P(SetupFailure, StopsAtTheFirstErrorAndReturnsIt) {
  GetParam().fault(platform->faults());
  // The optional stays empty if the lambda never ran, and the first ASSERT catches that.
  std::optional<shell::Result<void>> result;
  start([&](shell::App &app) -> shell::Result<void> {
    result = setup_app(app);
    return {}; // keep the loop for inspection
  });
  ASSERT_TRUE(result);
  ASSERT_FALSE(*result);
  EXPECT_FALSE(result->error().message.empty());
  // Only windows built before the failing one remain, all hidden. For example, a hover fault
  // leaves {"main"}, and a tray fault leaves all three.
  EXPECT_EQ(platform->window_labels(), GetParam().windows);
  for (const auto &label : GetParam().windows)
    EXPECT_FALSE(visible(label));
  // No tray icon and no menu-item handles exist after any failure, including the TrayIcon case,
  // where every window was built.
  EXPECT_FALSE(platform->tray("main"));
  EXPECT_FALSE(state().menu_items.get());
}

// The last argument names each instance after its case name, such as SetupFailure/Table/Hover.
INSTANTIATE_TEST_SUITE_P(
    Table, SetupFailure,
    testing::Values(FailureCase{"Main", [](auto &f) { f.fail_window_build = {"main"}; }, {}},
                    FailureCase{
                        "Hover", [](auto &f) { f.fail_window_build = {"hover"}; }, {"main"}},
                    FailureCase{"Notification",
                                [](auto &f) { f.fail_window_build = {"notification"}; },
                                {"main", "hover"}},
                    FailureCase{"TrayIcon",
                                [](auto &f) { f.fail_tray_build = true; },
                                {"main", "hover", "notification"}}),
    [](const auto &info) { return info.param.name; });

} // namespace
} // namespace radio_velmora_tray
