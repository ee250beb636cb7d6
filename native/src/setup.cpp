#include "setup.hpp"

#include <span>
#include <utility>
#include <vector>

#include "app_state.hpp"
#include "embedded/tray_image_png.hpp"
#include "popup_window.hpp"
#include "shell/image.hpp"
#include "shell/menu.hpp"
#include "shell/platform.hpp"
#include "shell/plugins/autostart.hpp"
#include "shell/tray.hpp"
#include "tray_events.hpp"
#include "tray_texts.hpp"
#include "visibility.hpp"

namespace radio_velmora_tray {
namespace {

[[nodiscard]] shell::Result<shell::Window> build_popup(const shell::AppHandle &app,
                                                       const PopupDefinition &popup) {
  return build_popup_window(app, popup.label, popup.page, popup.width, popup.height, popup.focus);
}

[[nodiscard]] shell::Result<void> build_windows(const shell::AppHandle &app) {
  const auto main = build_popup(app, main_popup);
  if (!main)
    return std::unexpected(main.error());
  shell::ignore(main->on_window_event(
      [app](const shell::WindowEvent &event) { on_main_window_event(app, event); }));

  const auto hover = build_popup(app, hover_popup);
  if (!hover)
    return std::unexpected(hover.error());
  // Clicks on the hover card reach whatever lies below it.
  shell::ignore(hover->set_ignore_cursor_events(true));

  const auto notification = build_popup(app, notification_popup);
  if (!notification)
    return std::unexpected(notification.error());
  return {};
}

struct TrayMenu {
  shell::Menu menu;
  MenuItems kept;
};

struct ItemText {
  const char *id;
  const char *text;
};

constexpr ItemText items_above_autostart[] = {
    {"toggle_window", "Pokaż okno"}, {"toggle_play", "Odtwórz"}, {"refresh", "Odśwież informacje"}};
constexpr ItemText items_below_autostart[] = {{"website", "Strona Radio Velmora"},
                                              {"quit", "Zamknij"}};

[[nodiscard]] shell::Result<std::vector<shell::MenuItem>>
create_items(const shell::AppHandle &app, std::span<const ItemText> texts) {
  std::vector<shell::MenuItem> items;
  for (const auto &[id, text] : texts) {
    auto item = shell::MenuItem::create(app, id, text, true);
    if (!item)
      return std::unexpected(item.error());
    items.push_back(std::move(*item));
  }
  return items;
}

[[nodiscard]] shell::Result<TrayMenu> build_menu(const shell::AppHandle &app) {
  auto above = create_items(app, items_above_autostart);
  if (!above)
    return std::unexpected(above.error());
  // A failed question leaves the mark clear.
  const bool autostart_on =
      app.state<shell::plugins::AutoLaunchManager>().is_enabled().value_or(false);
  auto autostart = shell::CheckMenuItem::create(app, "autostart", "Uruchamiaj przy starcie systemu",
                                                true, autostart_on);
  if (!autostart)
    return std::unexpected(autostart.error());
  auto below = create_items(app, items_below_autostart);
  if (!below)
    return std::unexpected(below.error());
  std::vector<shell::Separator> separators;
  for (int i = 0; i < 2; ++i) {
    auto separator = shell::Separator::create(app);
    if (!separator)
      return std::unexpected(separator.error());
    separators.push_back(std::move(*separator));
  }

  const shell::MenuItem &toggle_window = (*above)[0];
  const shell::MenuItem &toggle_play = (*above)[1];
  const shell::MenuItem &refresh = (*above)[2];
  auto menu = shell::Menu::with_items(app, {toggle_window, toggle_play, separators[0], refresh,
                                            *autostart, separators[1], (*below)[0], (*below)[1]});
  if (!menu)
    return std::unexpected(menu.error());
  return TrayMenu{std::move(*menu), MenuItems{toggle_window, toggle_play, *autostart}};
}

[[nodiscard]] shell::Result<void> build_tray(const shell::AppHandle &app, shell::Menu menu) {
  auto image = shell::decode_png(tray_image_png());
  if (!image)
    return std::unexpected(image.error());
  const auto tray =
      shell::TrayIconBuilder("main")
          .icon(std::move(*image))
          .icon_as_template(true)
          .tooltip("Radio Velmora")
          .menu(std::move(menu))
          .show_menu_on_left_click(false)
          .on_tray_icon_event([](const shell::TrayIcon &icon, const shell::TrayIconEvent &event) {
            on_tray_icon_event(icon.app_handle(), event);
          })
          .on_menu_event([](const shell::AppHandle &handle, const shell::MenuEvent &event) {
            on_tray_menu_event(handle, event);
          })
          .build(app);
  if (!tray)
    return std::unexpected(tray.error());
  return {};
}

} // namespace

shell::Result<void> setup_app(shell::App &app) {
  const shell::AppHandle handle = app.handle();
  handle.platform().set_accessory_policy();
  if (auto windows = build_windows(handle); !windows)
    return windows;
  auto menu = build_menu(handle);
  if (!menu)
    return std::unexpected(menu.error());
  if (auto tray = build_tray(handle, std::move(menu->menu)); !tray)
    return tray;
  handle.state<AppState>().menu_items.set(std::move(menu->kept));
  update_tray_tooltip(handle);
  return {};
}

} // namespace radio_velmora_tray
