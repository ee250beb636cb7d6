#pragma once

#include <optional>
#include <string>
#include <string_view>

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

} // namespace shell
