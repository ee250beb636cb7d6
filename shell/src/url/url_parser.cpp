// URL parsing after the WHATWG URL Standard, for the special schemes the
// shell fetches (http, https, ws, wss, ftp): scheme, authority (userinfo,
// host, port), then path and query.
#include <algorithm>
#include <vector>

#include "ascii.hpp"
#include "host.hpp"
#include "shell/percent_encoding.hpp"
#include "shell/url.hpp"

namespace shell {
namespace {

using url::is_alpha;
using url::is_digit;

std::optional<unsigned> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws")
    return 80;
  if (scheme == "https" || scheme == "wss")
    return 443;
  if (scheme == "ftp")
    return 21;
  return std::nullopt;
}

// Leading and trailing C0 controls and spaces go, and every tab and newline.
std::string strip_input(std::string_view url) {
  const auto is_c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!url.empty() && is_c0_or_space(url.front()))
    url.remove_prefix(1);
  while (!url.empty() && is_c0_or_space(url.back()))
    url.remove_suffix(1);
  std::string out;
  for (const char c : url)
    if (c != '\t' && c != '\n' && c != '\r')
      out += c;
  return out;
}

// The lower-cased scheme before the first ":", taken off `rest`.
std::optional<std::string> take_scheme(std::string_view &rest) {
  const auto colon = rest.find(':');
  if (colon == std::string_view::npos || colon == 0 || !is_alpha(rest[0]))
    return std::nullopt;
  const auto scheme = rest.substr(0, colon);
  if (!std::ranges::all_of(scheme, [](char c) {
        return is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.';
      }))
    return std::nullopt;
  rest.remove_prefix(colon + 1);
  return url::lower(scheme);
}

// The authority, taken off `rest`: any run of slashes or backslashes leads to
// it, and the path, query or fragment ends it.
std::string_view take_authority(std::string_view &rest) {
  while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\'))
    rest.remove_prefix(1);
  const auto end = std::min(rest.find_first_of("/\\?#"), rest.size());
  const auto authority = rest.substr(0, end);
  rest.remove_prefix(end);
  return authority;
}

// The userinfo before the authority's last "@" into the URL's username and
// password, taken off `authority`.
void take_userinfo(std::string_view &authority, ParsedUrl &url) {
  const auto at = authority.rfind('@');
  if (at == std::string_view::npos)
    return;
  const auto userinfo = authority.substr(0, at);
  const auto separator = userinfo.find(':');
  url.username = percent_encode(userinfo.substr(0, separator), PercentEncodeSet::Userinfo);
  if (separator != std::string_view::npos)
    url.password = percent_encode(userinfo.substr(separator + 1), PercentEncodeSet::Userinfo);
  authority.remove_prefix(at + 1);
}

struct HostAndPort {
  std::string_view host;
  std::optional<std::string_view> port;
};

// The port follows the last colon outside an IPv6 literal.
HostAndPort split_host_and_port(std::string_view authority) {
  for (std::size_t i = 0, depth = 0; i < authority.size(); ++i) {
    if (authority[i] == '[')
      depth = 1;
    else if (authority[i] == ']')
      depth = 0;
    else if (authority[i] == ':' && depth == 0)
      return {authority.substr(0, i), authority.substr(i + 1)};
  }
  return {authority, std::nullopt};
}

// Digits up to 65535 into `port`, left empty for the scheme's default port
// or an empty text; false when the text is no port.
bool parse_port(std::string_view text, unsigned scheme_port, std::optional<unsigned> &port) {
  if (!std::ranges::all_of(text, is_digit))
    return false;
  if (text.empty())
    return true;
  unsigned long value = 0;
  for (const char c : text)
    if ((value = value * 10 + static_cast<unsigned>(c - '0')) > 65535)
      return false;
  if (value != scheme_port)
    port = static_cast<unsigned>(value);
  return true;
}

bool is_single_dot(std::string_view segment) {
  return segment == "." || url::lower(segment) == "%2e";
}

bool is_double_dot(std::string_view segment) {
  const auto s = url::lower(segment);
  return s == ".." || s == ".%2e" || s == "%2e." || s == "%2e%2e";
}

// A special URL's path: "/" or "\" separate segments, dot segments resolve.
std::string parse_path(std::string_view input) {
  std::vector<std::string> segments;
  if (!input.empty() && (input.front() == '/' || input.front() == '\\'))
    input.remove_prefix(1);
  for (std::size_t start = 0;;) {
    const auto end = std::min(input.find_first_of("/\\", start), input.size());
    const auto segment = input.substr(start, end - start);
    const bool last = end == input.size();
    if (is_double_dot(segment)) {
      if (!segments.empty())
        segments.pop_back();
      if (last)
        segments.emplace_back();
    } else if (is_single_dot(segment)) {
      if (last)
        segments.emplace_back();
    } else {
      segments.push_back(percent_encode(segment, PercentEncodeSet::Path));
    }
    if (last)
      break;
    start = end + 1;
  }
  std::string path;
  for (const auto &segment : segments)
    path += "/" + segment;
  return path;
}

// What follows the authority into the URL's path and query; the fragment is
// dropped.
void parse_path_and_query(std::string_view rest, ParsedUrl &url) {
  const auto query_start = rest.find('?');
  const auto fragment_start = rest.find('#');
  url.path = parse_path(rest.substr(0, std::min({query_start, fragment_start, rest.size()})));
  if (query_start < fragment_start && query_start != std::string_view::npos)
    url.query = percent_encode(
        rest.substr(query_start + 1, std::min(fragment_start, rest.size()) - query_start - 1),
        PercentEncodeSet::SpecialQuery);
}

} // namespace

std::optional<ParsedUrl> parse_url(std::string_view raw) {
  const auto stripped = strip_input(raw);
  std::string_view rest = stripped;
  ParsedUrl result;

  auto scheme = take_scheme(rest);
  if (!scheme)
    return std::nullopt;
  result.scheme = std::move(*scheme);
  const auto scheme_port = default_port(result.scheme);
  if (!scheme_port)
    return std::nullopt; // only the special schemes with a network host

  auto authority = take_authority(rest);
  take_userinfo(authority, result);
  const auto [host_text, port_text] = split_host_and_port(authority);
  auto host = url::parse_host(host_text);
  if (!host)
    return std::nullopt;
  result.host = std::move(*host);
  if (port_text && !parse_port(*port_text, *scheme_port, result.port))
    return std::nullopt;

  parse_path_and_query(rest, result);
  return result;
}

std::string serialize_url(const ParsedUrl &url) {
  std::string out = url.scheme + "://";
  if (!url.username.empty() || !url.password.empty())
    out += url.username + (url.password.empty() ? "" : ":" + url.password) + "@";
  out += url.host;
  if (url.port)
    out += ":" + std::to_string(*url.port);
  out += url.path;
  if (!url.query.empty())
    out += "?" + url.query;
  return out;
}

} // namespace shell
