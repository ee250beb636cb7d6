// The small subset of the URL Pattern Standard that the HTTP scope uses,
// matched over URLs normalised by parse_url.
#include "shell/url_pattern.hpp"

#include <algorithm>

namespace shell {

std::optional<UrlPattern> UrlPattern::parse(std::string_view pattern) {
  // Only "scheme://host[:port]/fixed/path" with an optional final "*": no
  // groups, modifiers, search or hash parts, and nothing that the URL parser
  // would rewrite.
  const auto authority = pattern.find("://");
  if (authority == std::string_view::npos)
    return std::nullopt;
  const auto path_start = pattern.find('/', authority + 3);
  if (path_start == std::string_view::npos)
    return std::nullopt;
  const auto host_part = pattern.substr(0, path_start);
  const auto path_part = pattern.substr(path_start);
  const auto star = path_part.find('*');
  if (host_part.find_first_of("*@?#\\(){}+ \t\n\r%") != std::string_view::npos ||
      path_part.find_first_of(":?#\\(){}+ \t\n\r%") != std::string_view::npos ||
      (star != std::string_view::npos && star + 1 != path_part.size()))
    return std::nullopt;
  const auto parsed = parse_url(pattern);
  if (!parsed)
    return std::nullopt;
  const bool wildcard = star != std::string_view::npos;
  UrlPattern result;
  result.text_ = pattern;
  result.scheme_ = parsed->scheme;
  result.host_ = parsed->host;
  result.port_ = parsed->port;
  result.path_wildcard_ = wildcard;
  result.path_prefix_ = wildcard ? parsed->path.substr(0, parsed->path.size() - 1) : parsed->path;
  return result;
}

bool UrlPattern::matches(const ParsedUrl &url) const {
  // Username, password, search and hash are left out of the pattern, so any
  // value matches them.
  return url.scheme == scheme_ && url.host == host_ && url.port == port_ &&
         (path_wildcard_ ? url.path.starts_with(path_prefix_) : url.path == path_prefix_);
}

UrlScope::UrlScope(std::vector<UrlPattern> allow) : allow_(std::move(allow)) {}

bool UrlScope::allows(std::string_view url) const {
  const auto parsed = parse_url(url);
  return parsed &&
         std::ranges::any_of(allow_, [&](const UrlPattern &p) { return p.matches(*parsed); });
}

} // namespace shell
