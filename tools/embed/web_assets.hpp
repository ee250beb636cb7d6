#pragma once

// The embedded web front end as the build step computes it: one brotli
// stream per file, the hash sources of the scripts and the page list.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "generated_files.hpp"
#include "settings.hpp"

namespace rvt::embed {

struct CompressedFile {
  std::string key; // "/" + the path below the folder, "/" separators
  std::vector<std::uint8_t> brotli;
};

struct WebAssets {
  std::vector<CompressedFile> files;      // sorted by key
  std::vector<std::string> script_hashes; // sorted, no duplicates
  std::vector<std::string> pages;         // keys of the HTML files, sorted
  std::vector<std::string> font_families; // named by the stylesheets (font_families_named)
};

// "'sha256-" + standard base64 of the SHA-256 digest of `bytes` + "'".
[[nodiscard]] std::string hash_source(std::span<const std::uint8_t> bytes);

// One complete brotli stream at the highest quality.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string>
brotli_compress(std::span<const std::uint8_t> bytes);

// Reads, compresses and hashes the files below `root` (paths relative to it),
// the scripts with the settings put in first (see substitute_settings).
// Fails on an unreadable file, a path outside `root`, a page with inline
// code (see find_inline_code) or a script placeholder without a setting.
[[nodiscard]] std::expected<WebAssets, std::string>
collect_web_assets(const std::filesystem::path &root,
                   const std::vector<std::filesystem::path> &relative_files,
                   const Settings &settings = {});

// The generated source: constant tables and `shell::WebAssetTable SYMBOL()`
// over them; and the header that declares it.
[[nodiscard]] std::string web_assets_source(const WebAssets &assets, const GeneratedFiles &files);
[[nodiscard]] std::string web_assets_header(const GeneratedFiles &files);

} // namespace rvt::embed
