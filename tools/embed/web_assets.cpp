/*
 * Builds the embedded web front end as C++ source. collect_web_assets maps each relative path to a
 * "/"-rooted key and reads the file, with the settings put into scripts. It hashes the scripts,
 * refuses pages with inline code, gathers font families from stylesheets and brotli-compresses
 * every file, then sorts the results. web_assets_source renders those results as constant tables
 * and a function that returns shell::WebAssetTable over them; web_assets_header declares that
 * function.
 */
#include "web_assets.hpp"

#include <algorithm>
#include <brotli/encode.h>
#include <openssl/evp.h>

#include "file_io.hpp"
#include "font_families.hpp"
#include "inline_code.hpp"
#include "text.hpp"

namespace rvt::embed {
namespace {

std::expected<std::string, std::string> key_for(const std::filesystem::path &relative) {
  const auto normal = relative.lexically_normal();
  // lexically_normal collapses "a/../b" to "b", so a path that leaves the root, such as
  // "a/../../x", begins with "..".
  if (normal.empty() || normal.is_absolute() || *normal.begin() == "..")
    return std::unexpected("not below the front-end folder: " + relative.string());
  return "/" + normal.generic_string();
}

bool has_extension(const std::string &key, std::string_view extension) {
  // The match ignores case, so "/App.JS" counts as a script.
  return ascii_lower(key).ends_with(extension);
}

std::string text_of(const std::vector<std::uint8_t> &bytes) {
  return {reinterpret_cast<const char *>(bytes.data()), bytes.size()};
}

// A file's bytes as they are served: scripts with the settings put in.
std::expected<std::vector<std::uint8_t>, std::string>
served_bytes(const std::filesystem::path &file, const std::string &key, const Settings &settings) {
  auto bytes = read_file(file);
  // A read failure and a non-script file are both returned as read.
  if (!bytes || !has_extension(key, ".js"))
    return bytes;
  const auto script = substitute_settings(text_of(*bytes), settings);
  if (!script)
    return std::unexpected(key + ": " + script.error());
  return std::vector<std::uint8_t>(script->begin(), script->end());
}

} // namespace

std::string hash_source(std::span<const std::uint8_t> bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &digest_size, EVP_sha256(), nullptr);
  // EVP_EncodeBlock writes four characters per three input bytes plus a terminating NUL. A 32-byte
  // SHA-256 digest gives 44 characters.
  unsigned char base64[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
  const int length = EVP_EncodeBlock(base64, digest, static_cast<int>(digest_size));
  return "'sha256-" + std::string(reinterpret_cast<const char *>(base64), length) + "'";
}

std::expected<std::vector<std::uint8_t>, std::string>
brotli_compress(std::span<const std::uint8_t> bytes) {
  // The buffer is sized to the encoder's worst-case bound, and a zero bound is treated as failure.
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(bytes.size()));
  std::size_t size = out.size();
  if (out.empty() ||
      !BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             bytes.size(), bytes.data(), &size, out.data()))
    return std::unexpected(std::string("brotli compression failed"));
  // The encoder sets size to the length it actually wrote.
  out.resize(size);
  return out;
}

std::expected<WebAssets, std::string>
collect_web_assets(const std::filesystem::path &root,
                   const std::vector<std::filesystem::path> &relative_files,
                   const Settings &settings) {
  WebAssets assets;
  for (const auto &relative : relative_files) {
    const auto key = key_for(relative);
    if (!key)
      return std::unexpected(key.error());
    const auto bytes = served_bytes(root / relative, *key, settings);
    if (!bytes)
      return std::unexpected(bytes.error());
    // The script is hashed after substitution, so its hash matches the bytes that are served.
    if (has_extension(*key, ".js"))
      assets.script_hashes.push_back(hash_source(*bytes));
    if (has_extension(*key, ".html")) {
      if (const auto found = find_inline_code(text_of(*bytes)))
        return std::unexpected(*key + ": " + *found + " (the pages' policy admits no inline code)");
      assets.pages.push_back(*key);
    }
    if (has_extension(*key, ".css"))
      add_font_families(assets.font_families, font_families_named(text_of(*bytes)));
    auto stream = brotli_compress(*bytes);
    if (!stream)
      return std::unexpected(*key + ": " + stream.error());
    assets.files.push_back({*key, std::move(*stream)});
  }
  // Sorting puts equal keys next to each other; for example, "a/b.js" and "a/./b.js" both
  // normalize to "/a/b.js".
  std::ranges::sort(assets.files, {}, &CompressedFile::key);
  if (std::ranges::adjacent_find(assets.files, {}, &CompressedFile::key) != assets.files.end())
    return std::unexpected(std::string("two files map to one key"));
  // Identical scripts yield one hash, which unique and erase then remove.
  std::ranges::sort(assets.script_hashes);
  const auto duplicates = std::ranges::unique(assets.script_hashes);
  assets.script_hashes.erase(duplicates.begin(), duplicates.end());
  std::ranges::sort(assets.pages);
  return assets;
}

std::string web_assets_header(const GeneratedFiles &files) {
  return generated_header(files, "#include \"shell/assets.hpp\"\n",
                          "[[nodiscard]] shell::WebAssetTable " + files.symbol.name + "();");
}

std::string web_assets_source(const WebAssets &assets, const GeneratedFiles &files) {
  std::string out = generated_source_top(files) +
                    "#include <array>\n#include <cstdint>\n#include <string_view>\n\n"
                    "namespace {\n\n";
  // Array stream_i belongs to the i-th file in key order. The table below uses the same index, so
  // each key stays paired with its stream.
  for (std::size_t i = 0; i < assets.files.size(); ++i)
    out += byte_array("stream_" + std::to_string(i), assets.files[i].brotli) + "\n";

  out += "constexpr std::array<shell::EmbeddedAsset, " + std::to_string(assets.files.size()) +
         "> assets{{\n";
  // Each entry gives the key, the stream and the compressed length, as a span over its stream.
  for (std::size_t i = 0; i < assets.files.size(); ++i)
    out += "    {" + string_literal(assets.files[i].key) + ", {stream_" + std::to_string(i) + ", " +
           std::to_string(assets.files[i].brotli.size()) + "}},\n";
  out += "}};\n\n";

  out += "constexpr std::array<std::string_view, " + std::to_string(assets.script_hashes.size()) +
         "> script_hashes{{\n";
  for (const auto &hash : assets.script_hashes)
    out += "    " + string_literal(hash) + ",\n";
  out += "}};\n\n";

  // Pages have no inline code (the build refuses it), so each list is empty.
  out += "constexpr std::array<std::string_view, 0> no_hashes{};\n";
  // Every page shares the one empty hash list.
  out += "constexpr std::array<shell::PageHashes, " + std::to_string(assets.pages.size()) +
         "> page_hashes{{\n";
  for (const auto &page : assets.pages)
    out += "    {" + string_literal(page) + ", no_hashes},\n";
  out += "}};\n\n";

  out += "constexpr std::array<std::string_view, " + std::to_string(assets.font_families.size()) +
         "> font_families{{\n";
  for (const auto &family : assets.font_families)
    out += "    " + string_literal(family) + ",\n";
  out += "}};\n\n} // namespace\n\n";

  const auto &symbol = files.symbol;
  // The function is defined inside the symbol's namespace, or at global scope when it has none.
  out +=
      open_namespace(symbol) + "shell::WebAssetTable " + symbol.name +
      "() { return shell::WebAssetTable(assets, script_hashes, page_hashes, font_families); }\n" +
      close_namespace(symbol);
  return out;
}

} // namespace rvt::embed
