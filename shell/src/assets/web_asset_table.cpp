/*
 * Gives read-only access to compiled-in asset tables: each asset is found by key and decompressed
 * on demand, the keys can be listed, and CSP hashes can be gathered per page. The table holds
 * spans and copies nothing, so the arrays passed in must outlive it.
 */
#include <algorithm>

#include "brotli_decode.hpp"
#include "shell/assets.hpp"

namespace shell {

WebAssetTable::WebAssetTable(std::span<const EmbeddedAsset> assets,
                             std::span<const std::string_view> script_hashes,
                             std::span<const PageHashes> page_hashes,
                             std::span<const std::string_view> font_families)
    : assets_(assets), script_hashes_(script_hashes), page_hashes_(page_hashes),
      font_families_(font_families) {}

std::optional<std::vector<std::uint8_t>> WebAssetTable::get(std::string_view key) const {
  // Binary search, so assets_ must be sorted by key for lookups to find what is there.
  const auto found = std::ranges::lower_bound(assets_, key, {}, &EmbeddedAsset::key);
  if (found == assets_.end() || found->key != key)
    return std::nullopt;
  // A key whose body fails to decode gives nullopt, just like a missing key.
  return detail::brotli_decode(found->brotli);
}

std::vector<std::string_view> WebAssetTable::keys() const {
  std::vector<std::string_view> keys;
  keys.reserve(assets_.size());
  for (const auto &asset : assets_)
    keys.push_back(asset.key);
  return keys;
}

std::vector<std::string_view> WebAssetTable::csp_hashes(std::string_view page_key) const {
  // Shared script hashes come first, then the page's own sources. An unknown page gets only the
  // shared hashes.
  std::vector<std::string_view> hashes(script_hashes_.begin(), script_hashes_.end());
  // Linear search, and the first entry with a matching key wins.
  const auto page = std::ranges::find(page_hashes_, page_key, &PageHashes::page_key);
  if (page != page_hashes_.end())
    hashes.insert(hashes.end(), page->sources.begin(), page->sources.end());
  return hashes;
}

} // namespace shell
