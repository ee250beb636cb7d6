#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace shell::detail {

// The bytes of exactly one complete brotli stream (RFC 7932); none when the
// stream is corrupt, truncated or followed by other bytes.
[[nodiscard]] std::optional<std::vector<std::uint8_t>>
brotli_decode(std::span<const std::uint8_t> stream);

} // namespace shell::detail
