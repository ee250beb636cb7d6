#include "tray_texts.hpp"

#include "app_state.hpp"
#include "popup_window.hpp"
#include "utf8_text.hpp"

namespace radio_velmora_tray {
namespace {

constexpr std::size_t tooltip_limit = 120;
constexpr std::string_view station_name = "Radio Velmora";

// A member counts only as a non-empty JSON string of an object.
[[nodiscard]] std::optional<std::string> text_member(const shell::Json &value,
                                                     std::string_view key) {
  if (!value.is_object())
    return std::nullopt;
  const auto member = value.find(key);
  if (member == value.end() || !member->is_string())
    return std::nullopt;
  const auto &text = member->get_ref<const std::string &>();
  if (text.empty())
    return std::nullopt;
  return text;
}

// Three lines: the station, the track line with its bitrate, the status; cut
// to its first characters.
[[nodiscard]] std::string tooltip_text(const shell::Json &metadata, bool playing) {
  const std::string display = metadata_display_text(metadata);
  std::string text(station_name);
  text += '\n';
  text += display.empty() ? std::string(station_name) : display;
  if (auto bitrate = text_member(metadata, "bitrate"))
    text += " \u2022 " + *bitrate + " kbps";
  text += '\n';
  text += playing ? "Gra" : "Stop";
  return std::string(first_code_points(text, tooltip_limit));
}

} // namespace

std::string metadata_display_text(const shell::Json &metadata) {
  if (auto line = text_member(metadata, "displayLine"))
    return std::move(*line);
  return text_member(metadata, "raw").value_or(std::string{});
}

void update_tray_tooltip(const shell::AppHandle &app) {
  auto &state = app.state<AppState>();
  const shell::Json metadata = state.current_metadata.get();
  const std::string text = tooltip_text(metadata, state.is_playing.load());
  if (auto tray = main_tray_icon(app))
    shell::ignore(tray->set_tooltip(text));
}

void update_tray_menu_labels(const shell::AppHandle &app) {
  auto &state = app.state<AppState>();
  const bool playing = state.is_playing.load();
  const bool visible = is_main_window_visible(app);
  // Copied out and released before the texts change: off the main thread a
  // text change waits for the main thread, which may want this lock itself.
  const auto items = state.menu_items.get();
  if (!items)
    return;
  shell::ignore(items->toggle_window.set_text(visible ? "Ukryj okno" : "Pokaż okno"));
  shell::ignore(items->toggle_play.set_text(playing ? "Zatrzymaj" : "Odtwórz"));
}

shell::Result<void> emit_to_main(const shell::AppHandle &app, std::string_view event) {
  return app.emit_to(main_popup.label, event, nullptr);
}

bool is_main_window_visible(const shell::AppHandle &app) {
  const auto window = app.get_window(main_popup.label);
  return window && window->is_visible().value_or(false);
}

std::optional<shell::TrayIcon> main_tray_icon(const shell::AppHandle &app) {
  return app.tray_by_id("main");
}

} // namespace radio_velmora_tray
