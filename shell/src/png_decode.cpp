/*
 * Decodes an in-memory PNG into 8-bit RGBA pixels with libpng's simplified API, reporting any
 * libpng failure with libpng's message.
 */
#include <png.h>

#include <cstring>

#include "shell/image.hpp"

namespace shell {

Result<Image> decode_png(std::span<const std::uint8_t> bytes) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0)
    return fail(std::string("invalid PNG: ") + image.message);

  image.format = PNG_FORMAT_RGBA; // 8-bit sRGB, straight alpha
  Image out;
  out.width = image.width;
  out.height = image.height;
  out.rgba.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means tightly packed rows, which matches the size from PNG_IMAGE_SIZE: 4
  // bytes per pixel, so a 3x2 image needs 24.
  if (png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) == 0) {
    std::string message = std::string("invalid PNG: ") + image.message;
    png_image_free(&image);
    return fail(std::move(message));
  }
  return out;
}

} // namespace shell
