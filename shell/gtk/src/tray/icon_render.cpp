/*
 * Turns RGBA images into tray icon pixels. source_surface builds a premultiplied cairo ARGB32
 * surface, optionally recoloured to a template colour while the alpha is kept. render_square fits
 * that surface, centred, into a square. with_rim adds a one-pixel outline. to_icon_pixmap reads a
 * surface back as straight-alpha bytes in the order A, R, G, B.
 */
#include "icon_render.hpp"

#include <algorithm>
#include <cmath>

namespace shell::gtk {
namespace {

std::uint8_t to_byte(double channel) {
  // The value is clamped to 0..1 first, so 1.2 gives 255 and 0.5 gives 128 (127.5 rounded away
  // from zero).
  return static_cast<std::uint8_t>(std::lround(std::clamp(channel, 0.0, 1.0) * 255));
}

std::uint8_t premultiply(std::uint8_t channel, std::uint8_t alpha) {
  // The product is rounded over 255: channel 200 at alpha 128 gives (25600 + 127) / 255 = 100.
  return static_cast<std::uint8_t>((channel * alpha + 127) / 255);
}

std::uint8_t unpremultiply(std::uint8_t channel, std::uint8_t alpha) {
  // This is the inverse with rounding, capped at 255, and a fully transparent pixel reads as
  // black. Channel 100 at alpha 128 gives (25500 + 64) / 128 = 199.
  return alpha == 0 ? 0
                    : static_cast<std::uint8_t>(std::min(255, (channel * 255 + alpha / 2) / alpha));
}

} // namespace

CairoSurfacePtr source_surface(const Image &image, std::optional<Rgb> template_colour) {
  const std::size_t pixels = static_cast<std::size_t>(image.width) * image.height;
  // An empty image, a side over 4096 or a buffer of the wrong size gives null, e.g. a 2×2 image
  // needs 16 bytes.
  if (pixels == 0 || image.width > 4096 || image.height > 4096 || image.rgba.size() != pixels * 4) {
    return nullptr;
  }
  const int width = static_cast<int>(image.width);
  const int height = static_cast<int>(image.height);
  CairoSurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    return nullptr;
  }
  // Cairo requires a flush before raw writes to its data and mark_dirty after them.
  cairo_surface_flush(surface.get());
  unsigned char *data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  for (int y = 0; y < height; ++y) {
    auto *row = reinterpret_cast<std::uint32_t *>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < width; ++x) {
      const std::uint8_t *in = &image.rgba[(static_cast<std::size_t>(y) * width + x) * 4];
      std::uint8_t red = in[0], green = in[1], blue = in[2];
      const std::uint8_t alpha = in[3];
      if (template_colour) {
        red = to_byte(template_colour->red);
        green = to_byte(template_colour->green);
        blue = to_byte(template_colour->blue);
      }
      // The pixel is a native-endian 32-bit word with alpha in the top byte, which is cairo's
      // ARGB32 layout.
      row[x] = static_cast<std::uint32_t>(alpha) << 24 |
               static_cast<std::uint32_t>(premultiply(red, alpha)) << 16 |
               static_cast<std::uint32_t>(premultiply(green, alpha)) << 8 |
               premultiply(blue, alpha);
    }
  }
  cairo_surface_mark_dirty(surface.get());
  return surface;
}

CairoSurfacePtr render_square(cairo_surface_t *source, int size) {
  CairoSurfacePtr target(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size));
  if (source == nullptr || size <= 0) {
    return target;
  }
  const int source_width = cairo_image_surface_get_width(source);
  const int source_height = cairo_image_surface_get_height(source);
  const double scale =
      std::min(static_cast<double>(size) / source_width, static_cast<double>(size) / source_height);
  // The longer side fills the square. A 64×32 source fitted into 22 scales by 0.34375 to 22×11,
  // and its rows are offset by (22 − 11) / 2 = 5.
  const long width = std::max(1L, std::lround(source_width * scale));
  const long height = std::max(1L, std::lround(source_height * scale));
  cairo_t *cr = cairo_create(target.get());
  cairo_translate(cr, static_cast<double>((size - width) / 2),
                  static_cast<double>((size - height) / 2));
  cairo_scale(cr, static_cast<double>(width) / source_width,
              static_cast<double>(height) / source_height);
  cairo_set_source_surface(cr, source, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  // PAD repeats the edge pixels, so that filtering at the border does not fade them toward
  // transparent.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_rectangle(cr, 0, 0, source_width, source_height);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_flush(target.get());
  return target;
}

CairoSurfacePtr with_rim(cairo_surface_t *glyph, Rgb fill, Rgb rim) {
  // The glyph is taken to be square, and its width sets both sides of the result.
  const int size = cairo_image_surface_get_width(glyph);
  CairoSurfacePtr target(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size));
  cairo_t *cr = cairo_create(target.get());
  // The rim is the glyph's shape moved by one pixel each way, under it.
  cairo_set_source_rgb(cr, rim.red, rim.green, rim.blue);
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      // The nine masks, centre included, paint every pixel within one pixel of the glyph's
      // coverage in the rim colour, and the fill then covers the centre.
      cairo_mask_surface(cr, glyph, dx, dy);
    }
  }
  cairo_set_source_rgb(cr, fill.red, fill.green, fill.blue);
  cairo_mask_surface(cr, glyph, 0, 0);
  cairo_destroy(cr);
  cairo_surface_flush(target.get());
  return target;
}

IconPixmap to_icon_pixmap(cairo_surface_t *rendered) {
  IconPixmap pixmap;
  pixmap.width = cairo_image_surface_get_width(rendered);
  pixmap.height = cairo_image_surface_get_height(rendered);
  pixmap.argb.reserve(static_cast<std::size_t>(pixmap.width) * pixmap.height * 4);
  cairo_surface_flush(rendered);
  const unsigned char *data = cairo_image_surface_get_data(rendered);
  const int stride = cairo_image_surface_get_stride(rendered);
  for (int y = 0; y < pixmap.height; ++y) {
    const auto *row =
        reinterpret_cast<const std::uint32_t *>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < pixmap.width; ++x) {
      const std::uint32_t pixel = row[x];
      const auto alpha = static_cast<std::uint8_t>(pixel >> 24);
      pixmap.argb.push_back(alpha);
      pixmap.argb.push_back(unpremultiply(static_cast<std::uint8_t>(pixel >> 16), alpha));
      pixmap.argb.push_back(unpremultiply(static_cast<std::uint8_t>(pixel >> 8), alpha));
      pixmap.argb.push_back(unpremultiply(static_cast<std::uint8_t>(pixel), alpha));
    }
  }
  return pixmap;
}

} // namespace shell::gtk
