#pragma once

// Owning pointers for the GLib, GObject and cairo objects of the tray.

#include <memory>

#include <cairo.h>
#include <glib-object.h>

namespace shell::gtk {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T> using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes a reference of its own; sinks a floating one.
template <class T> [[nodiscard]] GObjectPtr<T> ref_object(T *object) {
  return GObjectPtr<T>(static_cast<T *>(g_object_ref_sink(object)));
}

struct CairoSurfaceDestroy {
  void operator()(cairo_surface_t *surface) const { cairo_surface_destroy(surface); }
};
using CairoSurfacePtr = std::unique_ptr<cairo_surface_t, CairoSurfaceDestroy>;

struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

} // namespace shell::gtk
