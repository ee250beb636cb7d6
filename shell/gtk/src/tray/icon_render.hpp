#pragma once

// Drawing the tray image at the exact pixel size a tray asks for, and the
// pixmaps of a StatusNotifierItem.

#include <cstdint>
#include <optional>
#include <vector>

#include "glib_ptr.hpp"
#include "shell/image.hpp"
#include "tray_colors.hpp"

namespace shell::gtk {

// The image as a premultiplied ARGB32 surface; a template image keeps only
// its alpha, filled with `template_colour`. Null for an image whose pixel
// data does not match its size.
[[nodiscard]] CairoSurfacePtr source_surface(const Image &image,
                                             std::optional<Rgb> template_colour);

// `source` scaled to fit a square of `size` pixels, centred on whole pixels.
[[nodiscard]] CairoSurfacePtr render_square(cairo_surface_t *source, int size);

// `glyph` (a square from render_square) in `fill`, ringed by a one-pixel rim
// in `rim`: with a dark fill and a light rim its shape shows on any panel.
[[nodiscard]] CairoSurfacePtr with_rim(cairo_surface_t *glyph, Rgb fill, Rgb rim);

// A pixmap as StatusNotifierItem carries it: ARGB32, not premultiplied,
// each pixel's bytes A, R, G, B in that order.
struct IconPixmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> argb;
};

[[nodiscard]] IconPixmap to_icon_pixmap(cairo_surface_t *rendered);

} // namespace shell::gtk
