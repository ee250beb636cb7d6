// The tray icon file: a template image (black pixels, the glyph in alpha)
// with its colour information in the chunks IHDR, sRGB, cHRM, eXIf.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/image.hpp"
#include "test_files.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Chunk {
  std::string type;
  Bytes data;
};

std::uint32_t be32(const Bytes &b, std::size_t at) {
  return std::uint32_t{b.at(at)} << 24 | std::uint32_t{b.at(at + 1)} << 16 |
         std::uint32_t{b.at(at + 2)} << 8 | b.at(at + 3);
}

// The chunks in file order; fails the test on a bad signature or CRC.
std::vector<Chunk> read_chunks(const Bytes &png) {
  static const Bytes signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<Chunk> chunks;
  if (png.size() < 8 || !std::equal(signature.begin(), signature.end(), png.begin())) {
    ADD_FAILURE() << "not a PNG signature";
    return chunks;
  }
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const auto length = be32(png, at);
    if (at + 12 + length > png.size()) {
      ADD_FAILURE() << "chunk runs past the end";
      break;
    }
    const auto *type = png.data() + at + 4;
    const auto crc = crc32(crc32(0, nullptr, 0), type, 4 + length);
    EXPECT_EQ(be32(png, at + 8 + length), crc) << "CRC of chunk " << chunks.size();
    chunks.push_back({std::string(type, type + 4), Bytes(type + 4, type + 4 + length)});
    at += 12 + length;
  }
  return chunks;
}

// Reads a TIFF structure (the eXIf chunk) in its own byte order.
struct Tiff {
  const Bytes &bytes;
  bool big = bytes.at(0) == 'M';

  [[nodiscard]] std::uint16_t u16(std::size_t at) const {
    const unsigned first = bytes.at(at), second = bytes.at(at + 1);
    return static_cast<std::uint16_t>(big ? first << 8 | second : second << 8 | first);
  }
  [[nodiscard]] std::uint32_t u32(std::size_t at) const {
    const std::uint32_t first = u16(at), second = u16(at + 2);
    return big ? first << 16 | second : second << 16 | first;
  }
  // A tag's single SHORT or LONG value in the IFD at `ifd`.
  [[nodiscard]] std::optional<std::uint32_t> tag(std::uint32_t ifd, std::uint16_t tag) const {
    for (std::size_t i = 0, count = u16(ifd); i < count; ++i) {
      const std::size_t entry = ifd + 2 + 12 * i;
      if (u16(entry) != tag)
        continue;
      EXPECT_EQ(u32(entry + 4), 1u) << "tag " << tag << " holds one value";
      return u16(entry + 2) == 3 ? u16(entry + 8) : u32(entry + 8);
    }
    return std::nullopt;
  }
};

class TrayIcon : public testing::Test {
protected:
  const Bytes png = rvt_test::read_bytes(rvt_test::source_dir / "native/icons/tray.png");
};

TEST_F(TrayIcon, HasExactlyTheChunksForAnSrgbTemplateImage) {
  const auto chunks = read_chunks(png);
  std::vector<std::string> types;
  for (const auto &chunk : chunks)
    types.push_back(chunk.type);
  ASSERT_EQ(types, (std::vector<std::string>{"IHDR", "sRGB", "cHRM", "eXIf", "IDAT", "IEND"}));

  const auto &header = chunks[0].data;
  ASSERT_EQ(header.size(), 13u);
  EXPECT_EQ(be32(header, 0), 36u);
  EXPECT_EQ(be32(header, 4), 36u);
  EXPECT_EQ(header[8], 8) << "bit depth";
  EXPECT_EQ(header[9], 6) << "colour type RGBA";
  EXPECT_EQ(header[12], 0) << "not interlaced";

  EXPECT_EQ(chunks[1].data, Bytes{0}) << "sRGB, perceptual intent";

  const auto &chrm = chunks[2].data;
  ASSERT_EQ(chrm.size(), 32u);
  const std::uint32_t srgb[] = {31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000};
  for (std::size_t i = 0; i < 8; ++i)
    EXPECT_EQ(be32(chrm, 4 * i), srgb[i]) << "cHRM value " << i;
}

TEST_F(TrayIcon, ExifSaysSrgbAndTheSize) {
  const auto chunks = read_chunks(png);
  const auto exif = std::ranges::find(chunks, "eXIf", &Chunk::type);
  ASSERT_NE(exif, chunks.end());
  ASSERT_GE(exif->data.size(), 8u);
  const std::string order(exif->data.begin(), exif->data.begin() + 4);
  ASSERT_TRUE(order == std::string("MM\0*", 4) || order == std::string("II*\0", 4))
      << "TIFF header";
  const Tiff tiff{exif->data};
  const auto exif_ifd = tiff.tag(tiff.u32(4), 0x8769);
  ASSERT_TRUE(exif_ifd.has_value()) << "an Exif IFD";
  EXPECT_EQ(tiff.tag(*exif_ifd, 0xA001), 1u) << "ColorSpace sRGB";
  EXPECT_EQ(tiff.tag(*exif_ifd, 0xA002), 36u) << "PixelXDimension";
  EXPECT_EQ(tiff.tag(*exif_ifd, 0xA003), 36u) << "PixelYDimension";
}

TEST_F(TrayIcon, EveryPixelIsBlackWithTheGlyphInSoftAlpha) {
  const auto image = shell::decode_png(png);
  ASSERT_TRUE(image.has_value()) << image.error().message;
  ASSERT_EQ(image->width, 36u);
  ASSERT_EQ(image->height, 36u);
  std::size_t clear = 0, solid = 0, soft = 0;
  for (std::size_t i = 0; i < image->rgba.size(); i += 4) {
    ASSERT_EQ(image->rgba[i] | image->rgba[i + 1] | image->rgba[i + 2], 0) << "pixel " << i / 4;
    const auto alpha = image->rgba[i + 3];
    (alpha == 0 ? clear : alpha == 255 ? solid : soft) += 1;
  }
  EXPECT_GT(solid, 0u) << "a glyph";
  EXPECT_GT(clear, solid) << "on a clear ground";
  EXPECT_GT(soft, 0u) << "with soft edges";
}

} // namespace
