#include "test_site.hpp"

#include <brotli/encode.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace gtk_test {

namespace {

std::vector<std::uint8_t> compress(const std::string &bytes) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16);
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             bytes.size(), reinterpret_cast<const std::uint8_t *>(bytes.data()),
                             &size, out.data()))
    throw std::runtime_error("brotli failed");
  out.resize(size);
  return out;
}

} // namespace

std::filesystem::path pages_folder() {
  return std::filesystem::path(GTK_TEST_PAGES);
}

TestSite::TestSite(const std::filesystem::path &folder) {
  std::vector<std::filesystem::path> files;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file())
      files.push_back(entry.path());
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> entries;
  for (const auto &file : files) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    entries.emplace_back("/" + std::filesystem::relative(file, folder).generic_string(),
                         compress(bytes));
  }
  std::ranges::sort(entries);
  for (auto &[key, stream] : entries) {
    keys_.push_back(key);
    streams_.push_back(std::move(stream));
  }
  for (std::size_t i = 0; i < keys_.size(); ++i)
    assets_.push_back({keys_[i], streams_[i]});
}

shell::AppContext TestSite::context(std::optional<shell::UrlScope> scope) const {
  const std::set<std::string> labels{"main", "hover", "notification"};
  shell::Capabilities capabilities;
  for (const char *command : {"plugin:event|listen", "plugin:event|unlisten", "plugin:http|fetch",
                              "plugin:http|fetch_send", "plugin:http|fetch_read_body",
                              "plugin:http|fetch_cancel", "plugin:http|fetch_cancel_body"})
    capabilities.commands[command] = labels;
  capabilities.http_scope = std::move(scope);
  return shell::AppContext{
      .identity = {"Shell Test", "1.0.0", "pl.radiovelmora.shelltest", "shell-test", "", {}},
      .content_security_policy = page_policy,
      .global_page_api = true,
      .private_platform_api = true,
      .capabilities = std::move(capabilities),
      .assets = shell::WebAssetTable(assets_, {}, {}),
      .default_window_icon = std::nullopt,
      .packaging_icons = {},
  };
}

} // namespace gtk_test
