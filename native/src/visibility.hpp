#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "shell/app.hpp"
#include "shell/window_types.hpp"

namespace radio_velmora_tray {

inline constexpr std::chrono::milliseconds blur_hide_delay{80};
inline constexpr std::chrono::milliseconds reopen_guard{400};
inline constexpr std::chrono::milliseconds hover_show_delay{260};
inline constexpr std::chrono::milliseconds hover_hide_delay{140};
inline constexpr std::chrono::milliseconds notification_display_time{4500};

// Hides both cards, then places, shows and focuses the popup and asks the
// player page for fresh data; relabels the menu in every case.
void show_main_window(const shell::AppHandle &app);
void hide_main_window(const shell::AppHandle &app);
// Hides a visible popup; shows a hidden one unless it hid itself on losing
// the focus less than the reopen guard ago.
void toggle_main_window(const shell::AppHandle &app);
void toggle_playback(const shell::AppHandle &app);
// The single-instance callback: a later launch opens the popup.
void on_second_instance(const shell::AppHandle &app, std::vector<std::string> args,
                        std::string cwd);
void hide_hover_window(const shell::AppHandle &app);
void hide_notification_window(const shell::AppHandle &app);
// The window-event handler of `main`: losing the focus starts the blur hide.
void on_main_window_event(const shell::AppHandle &app, const shell::WindowEvent &event);

// Bodies of the delayed-action threads; each sleeps on the app's clock and
// then acts only if nothing newer happened meanwhile.
void hide_main_after_blur(const shell::AppHandle &app);
void auto_hide_notification(const shell::AppHandle &app, std::uint64_t generation);
void show_hover_delayed(const shell::AppHandle &app, std::uint64_t generation);
void hide_hover_delayed(const shell::AppHandle &app, std::uint64_t generation);

} // namespace radio_velmora_tray
