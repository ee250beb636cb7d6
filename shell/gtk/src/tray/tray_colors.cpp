#include "tray_colors.hpp"

#include <gtk/gtk.h>

namespace shell::gtk {

std::optional<Rgb> tray_colors_foreground(std::span<const unsigned long> values) {
  if (values.size() < 3) {
    return std::nullopt;
  }
  const auto channel = [](unsigned long value) {
    return static_cast<double>(value & 0xffff) / 0xffff;
  };
  return Rgb{channel(values[0]), channel(values[1]), channel(values[2])};
}

Rgb contrasting_foreground(Rgb background) {
  const double luminance =
      0.2126 * background.red + 0.7152 * background.green + 0.0722 * background.blue;
  return luminance > 0.5 ? Rgb{0, 0, 0} : Rgb{1, 1, 1};
}

Rgb theme_foreground() {
  // A bare widget path matches no rule of the theme (its colour is GTK's
  // default); the style context of a real window matches the theme's own.
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GdkRGBA colour{};
  gtk_style_context_get_color(gtk_widget_get_style_context(window), GTK_STATE_FLAG_NORMAL, &colour);
  gtk_widget_destroy(window);
  return Rgb{colour.red, colour.green, colour.blue};
}

} // namespace shell::gtk
