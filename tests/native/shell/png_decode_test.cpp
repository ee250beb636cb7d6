#include <gtest/gtest.h>

#include <png.h>

#include <cstring>

#include "shell/image.hpp"

namespace {

// Encodes straight RGBA pixels as a PNG with libpng's writer.
std::vector<std::uint8_t> encode_png(std::uint32_t width, std::uint32_t height,
                                     const std::vector<std::uint8_t> &rgba) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
  std::vector<std::uint8_t> out(size);
  png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr);
  out.resize(size);
  return out;
}

TEST(DecodePng, GivesStraightRgbaRowsTopToBottom) {
  // 2 x 2: opaque red, half-transparent green / transparent blue, white.
  const std::vector<std::uint8_t> pixels = {255, 0, 0,   255, 0,   255, 0,   128,
                                            0,   0, 255, 0,   255, 255, 255, 255};
  const auto image = shell::decode_png(encode_png(2, 2, pixels));
  ASSERT_TRUE(image) << image.error().message;
  EXPECT_EQ(image->width, 2U);
  EXPECT_EQ(image->height, 2U);
  EXPECT_EQ(image->rgba, pixels);
}

TEST(DecodePng, RejectsBytesThatAreNoPng) {
  const std::vector<std::uint8_t> garbage = {'G', 'I', 'F', '8', '9', 'a', 0, 0};
  EXPECT_FALSE(shell::decode_png(garbage));
  EXPECT_FALSE(shell::decode_png({}));

  auto truncated = encode_png(1, 1, {1, 2, 3, 4});
  truncated.resize(truncated.size() / 2);
  EXPECT_FALSE(shell::decode_png(truncated));
}

} // namespace
