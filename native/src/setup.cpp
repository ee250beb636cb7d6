/*
 * Sets up the running application. It switches to the accessory policy, builds the main, hover and
 * notification popups hidden, and builds the tray menu. It then builds the tray icon with that
 * menu and its event handlers. The first failing step stops setup and its error is returned. The
 * menu items that change later are stored in AppState only after the tray exists, and then the
 * tooltip is refreshed.
 */
#include "setup.hpp"

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "app_state.hpp"
#include "embedded/tray_image_png.hpp"
#include "popup_window.hpp"
#include "shell/image.hpp"
#include "shell/menu.hpp"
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
  // Routes the main popup's window events to on_main_window_event; a failure to register is
  // ignored.
  shell::ignore(main->on_window_event(
      [app](const shell::WindowEvent &event) { on_main_window_event(app, event); }));

  const auto hover = build_popup(app, hover_popup);
  if (!hover)
    return std::unexpected(hover.error());
  // Clicks on the hover card reach whatever lies below it.
  shell::ignore(hover->set_ignore_cursor_events(true));

  // The notification window is only created here; the commands later find it by its label.
  const auto notification = build_popup(app, notification_popup);
  if (!notification)
    return std::unexpected(notification.error());
  return {};
}

// The built menu plus the three entries updated later: the window toggle, the play toggle and the
// autostart check.
struct TrayMenu {
  shell::Menu menu;
  MenuItems kept;
};

// Lays the tray menu's entries out from top to bottom; after the first
// failure no further entry is made and `menu` reports it.
class MenuLayout {
public:
  explicit MenuLayout(const shell::AppHandle &app) : app_(app) {}

  std::optional<shell::MenuItem> item(std::string id, std::string text) {
    return add([&] { return shell::MenuItem::create(app_, std::move(id), std::move(text), true); });
  }
  std::optional<shell::CheckMenuItem> check(std::string id, std::string text, bool checked) {
    return add([&] {
      return shell::CheckMenuItem::create(app_, std::move(id), std::move(text), true, checked);
    });
  }
  void separator() {
    add([&] { return shell::Separator::create(app_); });
  }

  // Returns the first creation error if any; otherwise a menu of every entry in the order added.
  [[nodiscard]] shell::Result<shell::Menu> menu() {
    if (failure_)
      return std::unexpected(std::move(*failure_));
    return shell::Menu::with_items(app_, std::move(entries_));
  }

private:
  // Makes the entry with `create` unless an earlier one failed, and puts it
  // next in the menu.
  template <class Create>
  using Made = std::optional<typename std::invoke_result_t<Create>::value_type>;

  // After a failure, every later call does nothing and returns empty. Callers can add all entries
  // unconditionally and check once in menu.
  template <class Create> Made<Create> add(Create create) {
    Made<Create> made;
    if (failure_)
      return made;
    if (auto entry = create()) {
      // A MenuEntry made from the item goes into the list, and the item itself is returned to the
      // caller for later updates.
      entries_.emplace_back(*entry);
      made = std::move(*entry);
    } else {
      failure_ = std::move(entry.error());
    }
    return made;
  }

  const shell::AppHandle &app_;
  std::vector<shell::MenuEntry> entries_;
  std::optional<shell::Error> failure_;
};

[[nodiscard]] shell::Result<TrayMenu> build_menu(const shell::AppHandle &app) {
  // A failed question leaves the mark clear.
  const bool autostart_on =
      app.state<shell::plugins::AutoLaunchManager>().is_enabled().value_or(false);

  MenuLayout layout(app);
  // Only these three results are kept; the other items need no later changes.
  auto toggle_window = layout.item("toggle_window", "Pokaż okno");
  auto toggle_play = layout.item("toggle_play", "Odtwórz");
  layout.separator();
  layout.item("refresh", "Odśwież informacje");
  auto autostart = layout.check("autostart", "Uruchamiaj przy starcie systemu", autostart_on);
  layout.separator();
  layout.item("website", "Strona Radio Velmora");
  layout.item("quit", "Zamknij");

  auto menu = layout.menu();
  if (!menu)
    return std::unexpected(menu.error());
  // menu succeeded only if no add failed, so all three optionals hold values.
  return TrayMenu{std::move(*menu), MenuItems{*toggle_window, *toggle_play, *autostart}};
}

[[nodiscard]] shell::Result<void> build_tray(const shell::AppHandle &app, shell::Menu menu) {
  auto image = shell::decode_png(tray_image_png());
  if (!image)
    return std::unexpected(image.error());
  // The menu is not shown on left click, which leaves the left button to on_tray_icon_event, where
  // it toggles the main popup.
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
  if (auto policy = handle.set_accessory_policy(); !policy)
    return policy;
  if (auto windows = build_windows(handle); !windows)
    return windows;
  auto menu = build_menu(handle);
  if (!menu)
    return std::unexpected(menu.error());
  if (auto tray = build_tray(handle, std::move(menu->menu)); !tray)
    return tray;
  // Stored only after the tray is built, so the saved items belong to the menu attached to a live
  // icon.
  handle.state<AppState>().menu_items.set(std::move(menu->kept));
  update_tray_tooltip(handle);
  return {};
}

} // namespace radio_velmora_tray
