#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// A parsed absolute URL, normalised the way the WHATWG URL parser does for
// special schemes (lower-case scheme and host, default port dropped, dot
// segments resolved, tabs and newlines removed, backslashes as slashes).
// Only http, https, ws, wss and ftp URLs with ASCII host names parse; the
// fragment is dropped.
struct ParsedUrl {
  std::string scheme;
  std::string username;
  std::string password;
  std::string host;
  std::optional<unsigned> port; // none for the scheme's default port
  std::string path;
  std::string query;
};

[[nodiscard]] std::optional<ParsedUrl> parse_url(std::string_view url);
// The URL's text as the parser normalised it (what a client should request
// after a scope check, so that both see the same URL).
[[nodiscard]] std::string serialize_url(const ParsedUrl &url);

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
