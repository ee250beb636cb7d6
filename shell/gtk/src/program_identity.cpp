/*
 * Sets the GLib program and application names from an identity, skipping empty fields, and
 * installs an RGBA image as the default icon of GTK windows.
 */
#include "program_identity.hpp"

#include <gtk/gtk.h>

#include "glib_owned.hpp"

namespace shell::gtk {

void set_program_identity(const Identity &identity) {
  if (!identity.identifier.empty())
    g_set_prgname(identity.identifier.c_str());
  // GLib allows one application name per process; apps built again in the
  // same process keep it.
  if (!identity.product_name.empty() &&
      g_strcmp0(g_get_application_name(), identity.product_name.c_str()) != 0)
    g_set_application_name(identity.product_name.c_str());
}

void set_default_window_icon(const Image &icon) {
  // A buffer that is not exactly width × height × 4 bytes is ignored, e.g. a 16×16 icon must have
  // 1024 bytes.
  if (icon.width == 0 || icon.height == 0 ||
      icon.rgba.size() != std::size_t{icon.width} * icon.height * 4)
    return;
  const GBytesPtr pixels(g_bytes_new(icon.rgba.data(), icon.rgba.size()));
  const auto pixbuf = adopt(gdk_pixbuf_new_from_bytes(
      pixels.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
      static_cast<int>(icon.height), static_cast<int>(icon.width * 4)));
  gtk_window_set_default_icon(pixbuf.get());
}

} // namespace shell::gtk
