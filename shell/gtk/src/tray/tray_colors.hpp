#pragma once

// The colour a template glyph is drawn in: the panel's own foreground where
// the tray tells it, else one that stands out against the panel, else the
// theme's.

#include <optional>
#include <span>

namespace shell::gtk {

// A colour with channels from 0 to 1.
struct Rgb {
  double red = 0;
  double green = 0;
  double blue = 0;
  friend bool operator==(const Rgb &, const Rgb &) = default;
};

// The foreground of a tray manager's _NET_SYSTEM_TRAY_COLORS: foreground,
// error, warning and success colours, each as three 16-bit channels.
[[nodiscard]] std::optional<Rgb> tray_colors_foreground(std::span<const unsigned long> values);

// Black on a light background, white on a dark one.
[[nodiscard]] Rgb contrasting_foreground(Rgb background);

// The text colour of the current GTK theme's windows.
[[nodiscard]] Rgb theme_foreground();

} // namespace shell::gtk
