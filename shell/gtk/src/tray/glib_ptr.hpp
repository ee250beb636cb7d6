#pragma once

// Owning pointers the tray needs beyond the backend's GObject ones.

#include <memory>

#include <cairo.h>

#include "../gobject_ptr.hpp"

namespace shell::gtk {

// Takes a reference of its own; sinks a floating one.
template <class T> [[nodiscard]] GObjectPtr<T> ref_object(T *object) {
  return GObjectPtr<T>(static_cast<T *>(g_object_ref_sink(object)));
}

struct CairoSurfaceDestroy {
  void operator()(cairo_surface_t *surface) const { cairo_surface_destroy(surface); }
};
using CairoSurfacePtr = std::unique_ptr<cairo_surface_t, CairoSurfaceDestroy>;

} // namespace shell::gtk
