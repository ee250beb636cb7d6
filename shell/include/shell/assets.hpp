#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// One embedded file: its key ("/index.html") and its bytes as one complete
// brotli stream.
struct EmbeddedAsset {
  std::string_view key;
  std::span<const std::uint8_t> brotli;
};

// The hash sources of one page's inline scripts and styles.
struct PageHashes {
  std::string_view page_key;
  std::span<const std::string_view> sources;
};

// The embedded web front end, made by the build step from constant tables.
// Read-only; lookups may run on any thread.
class WebAssetTable {
public:
  WebAssetTable(std::span<const EmbeddedAsset> assets,
                std::span<const std::string_view> script_hashes,
                std::span<const PageHashes> page_hashes,
                std::span<const std::string_view> font_families = {});

  // The decompressed bytes under `key`; none for an unknown key or a
  // corrupt stream. Decompresses on every call.
  [[nodiscard]] std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;
  [[nodiscard]] std::vector<std::string_view> keys() const;
  // "'sha256-...'" sources of every script, sorted.
  [[nodiscard]] std::span<const std::string_view> script_hashes() const { return script_hashes_; }
  // The script hashes followed by the page's own hash sources.
  [[nodiscard]] std::vector<std::string_view> csp_hashes(std::string_view page_key) const;
  // The font families the stylesheets name, CSS's generic families left out.
  [[nodiscard]] std::span<const std::string_view> font_families() const { return font_families_; }

private:
  std::span<const EmbeddedAsset> assets_; // sorted by key
  std::span<const std::string_view> script_hashes_;
  std::span<const PageHashes> page_hashes_;
  std::span<const std::string_view> font_families_;
};

// The content type for a key, by its extension.
[[nodiscard]] std::string_view mime_type_for(std::string_view key);

// The policy text with `hashes` added to its script-src directive.
[[nodiscard]] std::string policy_with_hashes(std::string_view policy,
                                             std::span<const std::string_view> hashes);

} // namespace shell
