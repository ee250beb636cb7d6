#pragma once

#include <string_view>

#include "shell/app.hpp"
#include "shell/error.hpp"
#include "shell/window.hpp"

namespace radio_velmora_tray {

// One of the three popup windows: its label, page and logical inner size,
// whether it may take the focus, and its margin below the tray icon.
struct PopupDefinition {
  std::string_view label;
  std::string_view page;
  double width;
  double height;
  bool focus;
  double margin;
};

inline constexpr PopupDefinition main_popup{"main", "index.html", 340, 410, true, 12};
inline constexpr PopupDefinition hover_popup{"hover", "hover.html", 326, 112, false, 8};
inline constexpr PopupDefinition notification_popup{
    "notification", "notification.html", 310, 86, false, 8};

// Builds a hidden, borderless, transparent, always-on-top window around one
// embedded page and puts the rounded glass backdrop behind it.
[[nodiscard]] shell::Result<shell::Window> build_popup_window(const shell::AppHandle &app,
                                                              std::string_view label,
                                                              std::string_view page, double width,
                                                              double height, bool focus);

} // namespace radio_velmora_tray
