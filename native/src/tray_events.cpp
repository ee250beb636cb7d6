#include "tray_events.hpp"

#include "app_state.hpp"
#include "browser_links.hpp"
#include "shell/plugins/autostart.hpp"
#include "tray_texts.hpp"
#include "visibility.hpp"

namespace radio_velmora_tray {
namespace {

using Kind = shell::TrayIconEvent::Kind;

void toggle_autostart(const shell::AppHandle &app) {
  auto &autostart = app.state<shell::plugins::AutoLaunchManager>();
  // When the plugin cannot tell, start at login is switched on.
  if (autostart.is_enabled().value_or(false))
    shell::ignore(autostart.disable());
  else
    shell::ignore(autostart.enable());
  // This runs on the main thread, where the mark changes at once, so it may
  // be set under the lock: no other thread holds it while it waits for us.
  app.state<AppState>().menu_items.with([&](const std::optional<MenuItems> &items) {
    if (items)
      shell::ignore(items->autostart.set_checked(autostart.is_enabled().value_or(false)));
  });
}

} // namespace

void on_tray_icon_event(const shell::AppHandle &app, const shell::TrayIconEvent &event) {
  auto &state = app.state<AppState>();
  const bool left = event.button == shell::MouseButton::Left;
  switch (event.kind) {
  case Kind::Click:
    if (left && event.state == shell::ButtonState::Up) {
      state.tray_rect.set(event.rect);
      toggle_main_window(app);
    }
    break;
  case Kind::DoubleClick:
    if (left) {
      state.tray_rect.set(event.rect);
      toggle_playback(app);
    }
    break;
  case Kind::Enter:
    state.tray_rect.set(event.rect);
    if (!is_main_window_visible(app)) {
      const auto generation = state.hover_generation.fetch_add(1) + 1;
      app.spawn([app, generation] { show_hover_delayed(app, generation); });
    }
    break;
  case Kind::Move:
    state.tray_rect.set(event.rect);
    break;
  case Kind::Leave: {
    const auto generation = state.hover_generation.fetch_add(1) + 1;
    app.spawn([app, generation] { hide_hover_delayed(app, generation); });
    break;
  }
  }
}

void on_tray_menu_event(const shell::AppHandle &app, const shell::MenuEvent &event) {
  const std::string_view id = event.id;
  if (id == "quit")
    app.exit(0);
  else if (id == "autostart")
    toggle_autostart(app);
  else if (id == "refresh")
    shell::ignore(emit_to_main(app, "metadata:refresh"));
  else if (id == "website")
    shell::ignore(open_station_site(app));
  else if (id == "toggle_play")
    toggle_playback(app);
  else if (id == "toggle_window")
    toggle_main_window(app);
}

} // namespace radio_velmora_tray
