#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "shell/assets.hpp"
#include "shell/image.hpp"
#include "shell/url_pattern.hpp"

namespace shell {

struct Identity {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string package_name;
  std::string description;
  std::vector<std::string> authors;
};

// Which framework commands ("plugin:NAME|COMMAND") which window labels may
// call from local content, and the HTTP plugin's URL scope.
struct Capabilities {
  std::map<std::string, std::set<std::string>, std::less<>> commands;
  std::optional<UrlScope> http_scope;

  [[nodiscard]] bool allows(std::string_view command, std::string_view window_label,
                            bool local) const;
};

// The compiled-in application context the app is built with.
struct AppContext {
  Identity identity;
  std::string content_security_policy;
  bool global_page_api = false;
  bool private_platform_api = false;
  Capabilities capabilities;
  WebAssetTable assets;
  std::optional<Image> default_window_icon;
  std::vector<std::string> packaging_icons;
};

} // namespace shell
