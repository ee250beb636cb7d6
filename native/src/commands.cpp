/*
 * Implements the front end's seven commands and routes each invocation to one of them by name.
 * Each handler reads its arguments from the invocation and then updates the shared AppState, the
 * tray tooltip or menu labels, or the windows. It returns a JSON answer or an error, which answer
 * turns into a single resolve or reject. set_metadata also broadcasts the metadata. When the track
 * line changes while the main popup is hidden, it shows the notification popup near the tray and
 * spawns its auto-hide with a generation number.
 */
#include "commands.hpp"

#include <functional>
#include <string>
#include <string_view>

#include "app_state.hpp"
#include "browser_links.hpp"
#include "placement.hpp"
#include "popup_window.hpp"
#include "search_url.hpp"
#include "station_settings.hpp"
#include "tray_texts.hpp"
#include "utf8_text.hpp"
#include "visibility.hpp"

namespace radio_velmora_tray {
namespace {

// The limit counts code points, not bytes, so 200 characters of a multibyte script still pass.
constexpr std::size_t query_limit = 200; // code points

using Answer = shell::Result<shell::Json>;

// Resolves with the JSON value on success; otherwise rejects with only the error's message text.
void answer(const shell::Invocation &inv, const Answer &result) {
  if (result)
    inv.reply.resolve(*result);
  else
    inv.reply.reject(result.error().message);
}

// Shows the toast for a new track line while the popup is closed.
void show_notification(const shell::AppHandle &app, AppState &state) {
  const auto toast = app.get_window(notification_popup.label);
  if (!toast)
    return;
  position_near_tray(app, *toast, notification_popup.width, notification_popup.height,
                     notification_popup.margin);
  shell::ignore(toast->show());
  // fetch_add returns the old value, so adding 1 gives the new one. With the counter at 4, this
  // toast's hide task is handed 5, the counter's current value.
  const auto generation = state.notification_generation.fetch_add(1) + 1;
  app.spawn([app, generation] { auto_hide_notification(app, generation); });
}

// Remembers `text` as the latest track line; true when it is a change worth a
// toast (the first line after start is only remembered).
[[nodiscard]] bool remember_track_line(AppState &state, const std::string &text) {
  return state.last_notified_text.with([&](std::string &last) {
    // An empty remembered line means nothing was stored yet, so the first line is kept without
    // reporting a change. Repeating the same line also reports false.
    const bool changed = !last.empty() && last != text;
    last = text;
    return changed;
  });
}

// True only for an object whose "raw" member is a non-empty string; null, arrays and other shapes
// give false.
[[nodiscard]] bool has_raw_line(const shell::Json &metadata) {
  if (!metadata.is_object())
    return false;
  const auto raw = metadata.find("raw");
  return raw != metadata.end() && raw->is_string() && !raw->get_ref<const std::string &>().empty();
}

} // namespace

shell::Json get_config() {
  return shell::Json{
      {"appName", "Radio Velmora"},
      {"fallbackCover", "./assets/radio-velmora-logo.png"},
      {"platform", "darwin"},
      {"streamUrl", std::string("https://") + station::stream_host + ":" +
                        std::to_string(station::stream_port) + "/stream"},
  };
}

shell::Json get_metadata(AppState &state) {
  return state.current_metadata.get();
}

Answer set_metadata(const shell::AppHandle &app, AppState &state, const shell::Invocation &inv) {
  auto metadata = shell::arg_value(inv, "metadata");
  if (!metadata)
    return std::unexpected(metadata.error());
  // Both values are derived from this call's metadata before the shared state is replaced.
  const std::string text = metadata_display_text(*metadata);
  const bool has_raw = has_raw_line(*metadata);
  state.current_metadata.set(*metadata);
  update_tray_tooltip(app);
  shell::ignore(app.emit("metadata:update", *metadata));
  // Order matters. Without a raw line, remember_track_line is never called and the remembered text
  // stays. With the main window visible, the line is still remembered but no toast appears.
  if (!has_raw || !remember_track_line(state, text) || is_main_window_visible(app))
    return nullptr;
  show_notification(app, state);
  return nullptr;
}

Answer set_player_state(const shell::AppHandle &app, AppState &state,
                        const shell::Invocation &inv) {
  const auto playing = shell::arg_bool(inv, "isPlaying");
  if (!playing)
    return std::unexpected(playing.error());
  state.is_playing.store(*playing);
  update_tray_tooltip(app);
  update_tray_menu_labels(app);
  return nullptr;
}

shell::Json show_popup(const shell::AppHandle &app) {
  show_main_window(app);
  return nullptr;
}

Answer open_search(const shell::AppHandle &app, const shell::Invocation &inv) {
  const auto service = shell::arg_string(inv, "service");
  if (!service)
    return std::unexpected(service.error());
  const auto query = shell::arg_string(inv, "query");
  if (!query)
    return std::unexpected(query.error());
  // Trimming comes first, so a query of only spaces is rejected as empty, and the limit applies to
  // the trimmed text.
  const std::string_view q = trim_white_space(*query);
  if (q.empty() || count_code_points(q) > query_limit)
    return shell::fail("invalid query");
  // Starts as the unknown-service error, so any name other than the two matched is rejected with
  // it.
  shell::Result<std::string> address = shell::fail("unknown service");
  if (*service == "youtube")
    address = video_search_address(station::video_host, q);
  else if (*service == "spotify")
    address = music_search_address(station::music_host, q);
  if (!address)
    return std::unexpected(address.error());
  if (auto opened = open_in_browser(app, *address); !opened)
    return std::unexpected(opened.error());
  return nullptr;
}

Answer open_site(const shell::AppHandle &app) {
  // The main popup is hidden before the browser opens and stays hidden even when opening fails.
  hide_main_window(app);
  if (auto opened = open_station_site(app); !opened)
    return std::unexpected(opened.error());
  return nullptr;
}

// An unknown name returns false with the reply untouched, so the caller can handle it. AppState is
// looked up from the app for each command.
bool dispatch_command(const shell::AppHandle &app, shell::Invocation &inv) {
  const std::string_view name = inv.command;
  if (name == "get_config")
    answer(inv, get_config());
  else if (name == "get_metadata")
    answer(inv, get_metadata(app.state<AppState>()));
  else if (name == "set_metadata")
    answer(inv, set_metadata(app, app.state<AppState>(), inv));
  else if (name == "set_player_state")
    answer(inv, set_player_state(app, app.state<AppState>(), inv));
  else if (name == "show_popup")
    answer(inv, show_popup(app));
  else if (name == "open_search")
    answer(inv, open_search(app, inv));
  else if (name == "open_site")
    answer(inv, open_site(app));
  else
    return false;
  return true;
}

} // namespace radio_velmora_tray
