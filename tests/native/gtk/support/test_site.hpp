#pragma once

// Test pages served like the program's own: every file of a folder,
// compressed into an asset table at run time (the build step refuses inline
// code, which some of these pages carry on purpose to be blocked).

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/context.hpp"

namespace gtk_test {

// The policy of the program's pages, with the page API's own channel.
inline constexpr const char *page_policy =
    "default-src 'self'; img-src 'self' https: data:; media-src https:; script-src 'self'; "
    "style-src 'self'; connect-src ipc: http://ipc.localhost";

class TestSite {
public:
  explicit TestSite(const std::filesystem::path &folder);
  // A context for windows labelled main, hover and notification, granted the
  // event commands and the HTTP commands within `scope`.
  [[nodiscard]] shell::AppContext context(std::optional<shell::UrlScope> scope = {}) const;

private:
  std::vector<std::string> keys_;
  std::vector<std::vector<std::uint8_t>> streams_;
  std::vector<shell::EmbeddedAsset> assets_;
};

// The folder of the test pages in the source tree.
[[nodiscard]] std::filesystem::path pages_folder();

} // namespace gtk_test
