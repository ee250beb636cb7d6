/*
 * Maps an asset key to a MIME type by its last extension, compared case-insensitively, and falls
 * back to application/octet-stream.
 */
#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "shell/assets.hpp"

namespace shell {

std::string_view mime_type_for(std::string_view key) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> types{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".css", "text/css"},
      {".png", "image/png"},
  }};
  const auto dot = key.rfind('.');
  const auto slash = key.rfind('/');
  // The dot must come after the last slash. Example: "dir.v2/file" has no extension and gets the
  // fallback type.
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    const auto extension = key.substr(dot);
    for (const auto &[known, type] : types)
      if (std::ranges::equal(extension, known, [](char a, char b) {
            // Only the key's character is lowercased; the table's extensions are already
            // lowercase.
            return std::tolower(static_cast<unsigned char>(a)) == b;
          }))
        return type;
  }
  return "application/octet-stream";
}

} // namespace shell
