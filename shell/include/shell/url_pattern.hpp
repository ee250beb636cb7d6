#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/url.hpp"

namespace shell {

// One allow-list entry of the HTTP scope: scheme://host[:port]/path* where
// the path pattern may end in "*". Matching follows the URL Pattern standard
// for these components; an omitted port matches the scheme's default only.
class UrlPattern {
public:
  [[nodiscard]] static std::optional<UrlPattern> parse(std::string_view pattern);
  [[nodiscard]] bool matches(const ParsedUrl &url) const;
  [[nodiscard]] const std::string &text() const { return text_; }

private:
  std::string text_;
  std::string scheme_;
  std::string host_;
  std::optional<unsigned> port_;
  std::string path_prefix_;
  bool path_wildcard_ = false;
};

class UrlScope {
public:
  explicit UrlScope(std::vector<UrlPattern> allow);
  [[nodiscard]] bool allows(std::string_view url) const;
  [[nodiscard]] const std::vector<UrlPattern> &allow() const { return allow_; }

private:
  std::vector<UrlPattern> allow_;
};

} // namespace shell
