// rvt_embed_png SYMBOL OUT.cpp OUT.hpp INCLUDE-NAME FILE.png
// Decodes a PNG at build time and embeds its pixels as `shell::Image SYMBOL()`
// (straight 8-bit RGBA, rows top to bottom).
#include <png.h>

#include "generated_files.hpp"

namespace {

// Decoded image size and its pixels, four bytes per pixel.
struct Pixels {
  std::uint32_t width;
  std::uint32_t height;
  std::vector<std::uint8_t> rgba;
};

std::expected<Pixels, std::string> decode(const std::vector<std::uint8_t> &png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  // Reads only the header, filling in the width and height; on failure image.message says why.
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size()))
    return std::unexpected(std::string("not a PNG: ") + image.message);
  // The format must be set before PNG_IMAGE_SIZE, which then gives width * height * 4 bytes, e.g.
  // 5184 for 36 x 36.
  image.format = PNG_FORMAT_RGBA;
  Pixels pixels{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
  // A row stride of 0 asks for tightly packed rows; no background and no colour map are given.
  if (!png_image_finish_read(&image, nullptr, pixels.rgba.data(), 0, nullptr)) {
    // The image is released here only on this failure path.
    png_image_free(&image);
    return std::unexpected(std::string("cannot decode the PNG: ") + image.message);
  }
  return pixels;
}

} // namespace

int main(int argc, char **argv) {
  using namespace rvt::embed;
  return embed_one_file(
      argc, argv,
      [](const GeneratedFiles &files, const auto &png) -> std::expected<Generated, std::string> {
        const auto pixels = decode(png);
        if (!pixels)
          return std::unexpected(pixels.error());
        const auto &name = files.symbol.name;
        const auto size = std::to_string(pixels->rgba.size());
        // The generated function builds the Image from the literal width and height and a copy of
        // the rgba array's size bytes.
        const auto source = generated_source_top(files) + "#include <cstdint>\n\nnamespace {\n" +
                            byte_array("rgba", pixels->rgba) + "} // namespace\n\n" +
                            open_namespace(files.symbol) + "shell::Image " + name +
                            "() {\n  return {" + std::to_string(pixels->width) + ", " +
                            std::to_string(pixels->height) + ", {rgba, rgba + " + size +
                            "}};\n}\n" + close_namespace(files.symbol);
        const auto header = generated_header(files, "#include \"shell/image.hpp\"\n",
                                             "[[nodiscard]] shell::Image " + name + "();");
        return Generated{source, header};
      });
}
