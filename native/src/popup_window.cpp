/*
 * Creates one hidden, frameless, non-resizable popup window for an embedded page and gives it a
 * rounded backdrop.
 */
#include "popup_window.hpp"

#include <string>

namespace radio_velmora_tray {
namespace {

constexpr double backdrop_corner_radius = 16;

} // namespace

shell::Result<shell::Window> build_popup_window(const shell::AppHandle &app, std::string_view label,
                                                std::string_view page, double width, double height,
                                                bool focus) {
  // The window starts invisible until a caller shows it. focus sets both window and webview focus,
  // so the non-focus popups are created with neither.
  auto window = shell::WebviewWindowBuilder(app, std::string(label), std::string(page))
                    .title("Radio Velmora")
                    .inner_size(width, height)
                    .resizable(false)
                    .minimizable(false)
                    .maximizable(false)
                    .visible(false)
                    .decorations(false)
                    .transparent(true)
                    .always_on_top(true)
                    .always_on_bottom(false)
                    .visible_on_all_workspaces(true)
                    .shadow(true)
                    .focused(focus)
                    .webview_focus(focus)
                    .skip_taskbar(true) // an accessory has no task bar entries
                    .autoplay(true)
                    .build();
  if (!window)
    return window;
  // The glass backdrop is tried first. If it fails, the popover backdrop is applied with its own
  // failure ignored, so the window is returned either way.
  if (!window->apply_backdrop(shell::Backdrop::Glass, backdrop_corner_radius))
    shell::ignore(window->apply_backdrop(shell::Backdrop::Popover, backdrop_corner_radius));
  return window;
}

} // namespace radio_velmora_tray
