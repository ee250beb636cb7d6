/*
 * Shows and hides the tray's three popups: the main player window, the hover card and the
 * notification card. Delayed actions run on threads that sleep on the app clock. Hover and
 * notification requests each carry a generation number, and hiding a card bumps its counter, so a
 * sleeping thread holding an older number does nothing when it wakes. Each path that changes the
 * main window's visibility ends by relabelling the tray menu, so the show/hide entry matches the
 * window.
 */
#include "visibility.hpp"

#include <algorithm>

#include "app_state.hpp"
#include "placement.hpp"
#include "popup_window.hpp"
#include "tray_texts.hpp"

namespace radio_velmora_tray {
namespace {

void hide_window(const shell::AppHandle &app, const PopupDefinition &popup) {
  if (const auto window = app.get_window(popup.label))
    shell::ignore(window->hide());
}

} // namespace

// Hiding the cards first also bumps their generations, so no pending hover show or notification
// hide acts once the popup is open.
void show_main_window(const shell::AppHandle &app) {
  hide_hover_window(app);
  hide_notification_window(app);
  if (const auto main = app.get_window(main_popup.label)) {
    position_near_tray(app, *main, main_popup.width, main_popup.height, main_popup.margin);
    shell::ignore(main->show());
    shell::ignore(main->set_focus());
    shell::ignore(emit_to_main(app, "metadata:refresh"));
  }
  update_tray_menu_labels(app);
}

void hide_main_window(const shell::AppHandle &app) {
  hide_window(app, main_popup);
  update_tray_menu_labels(app);
}

void toggle_main_window(const shell::AppHandle &app) {
  if (is_main_window_visible(app)) {
    hide_main_window(app);
    return;
  }
  // last_blur_hide is written only by hide_main_after_blur. A blur hide 150 ms ago gives an
  // elapsed 150 ms, which is under 400 ms, so the toggle leaves the popup hidden; 500 ms ago, it
  // would reopen it.
  const auto last_hide = app.state<AppState>().last_blur_hide.get();
  if (last_hide) {
    // A clock that went back counts as no time elapsed.
    const auto elapsed = std::max(app.clock().now() - *last_hide, shell::Clock::Duration::zero());
    if (elapsed < reopen_guard)
      return;
  }
  show_main_window(app);
}

void toggle_playback(const shell::AppHandle &app) {
  // The page is asked to toggle first; a hidden popup is then opened, and a visible one is left as
  // it is.
  shell::ignore(emit_to_main(app, "player:toggle"));
  if (!is_main_window_visible(app))
    show_main_window(app);
}

void on_second_instance(const shell::AppHandle &app, std::vector<std::string> /*args*/,
                        std::string /*cwd*/) {
  show_main_window(app);
}

void hide_hover_window(const shell::AppHandle &app) {
  // Bumping before hiding cancels any show_hover_delayed or hide_hover_delayed still sleeping with
  // the older number.
  app.state<AppState>().hover_generation.fetch_add(1);
  hide_window(app, hover_popup);
}

void hide_notification_window(const shell::AppHandle &app) {
  app.state<AppState>().notification_generation.fetch_add(1);
  hide_window(app, notification_popup);
}

void on_main_window_event(const shell::AppHandle &app, const shell::WindowEvent &event) {
  // The hide runs on its own thread because hide_main_after_blur sleeps; the handle is copied into
  // it, and the handler returns at once.
  if (event.kind == shell::WindowEvent::Kind::Unfocused)
    app.spawn([app] { hide_main_after_blur(app); });
}

void hide_main_after_blur(const shell::AppHandle &app) {
  app.clock().sleep_for(blur_hide_delay);
  // After the delay the popup is checked again. If it is already hidden or has the focus back,
  // nothing happens and last_blur_hide keeps its old value.
  const auto main = app.get_window(main_popup.label);
  if (!main || !main->is_visible().value_or(false))
    return;
  if (main->is_focused().value_or(false))
    return;
  shell::ignore(main->hide());
  app.state<AppState>().last_blur_hide.set(app.clock().now());
  update_tray_menu_labels(app);
}

void auto_hide_notification(const shell::AppHandle &app, std::uint64_t generation) {
  app.clock().sleep_for(notification_display_time);
  // Hides only if no newer notification or hide came in meanwhile; hide_notification_window then
  // bumps the generation once more.
  if (app.state<AppState>().notification_generation.load() == generation)
    hide_notification_window(app);
}

void show_hover_delayed(const shell::AppHandle &app, std::uint64_t generation) {
  app.clock().sleep_for(hover_show_delay);
  if (app.state<AppState>().hover_generation.load() != generation)
    return;
  // The card is never shown over an open popup, even when its generation is current.
  if (is_main_window_visible(app))
    return;
  const auto hover = app.get_window(hover_popup.label);
  if (!hover)
    return;
  position_near_tray(app, *hover, hover_popup.width, hover_popup.height, hover_popup.margin);
  shell::ignore(hover->show());
  shell::ignore(emit_to_main(app, "metadata:refresh"));
}

void hide_hover_delayed(const shell::AppHandle &app, std::uint64_t generation) {
  app.clock().sleep_for(hover_hide_delay);
  if (app.state<AppState>().hover_generation.load() == generation)
    hide_hover_window(app);
}

} // namespace radio_velmora_tray
