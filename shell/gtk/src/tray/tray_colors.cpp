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
  GtkWidgetPath *path = gtk_widget_path_new();
  gtk_widget_path_append_type(path, GTK_TYPE_WINDOW);
  GtkStyleContext *context = gtk_style_context_new();
  gtk_style_context_set_path(context, path);
  if (GdkScreen *screen = gdk_screen_get_default()) {
    gtk_style_context_set_screen(context, screen);
  }
  GdkRGBA colour{};
  gtk_style_context_get_color(context, GTK_STATE_FLAG_NORMAL, &colour);
  g_object_unref(context);
  gtk_widget_path_unref(path);
  return Rgb{colour.red, colour.green, colour.blue};
}

} // namespace shell::gtk
