#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "shell/error.hpp"

namespace shell {

// Straight (not premultiplied) 8-bit RGBA pixels, rows top to bottom.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

[[nodiscard]] Result<Image> decode_png(std::span<const std::uint8_t> bytes);

} // namespace shell
