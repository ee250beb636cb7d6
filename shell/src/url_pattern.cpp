// URL parsing after the WHATWG URL Standard, for the special schemes the
// shell fetches (http, https, ws, wss, ftp), and the small subset of the URL
// Pattern Standard that the HTTP scope uses.
#include "shell/url_pattern.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

namespace shell {
namespace {

// Bytes that make a domain invalid; the explicit length 18 keeps the leading NUL in the view.
constexpr std::string_view forbidden_host_points = std::string_view("\0\t\n\r #/:<>?@[\\]^|", 18);

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_hex(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool is_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
char to_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
int hex_value(char c) {
  return is_digit(c) ? c - '0' : to_lower(c) - 'a' + 10;
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), to_lower);
  return out;
}

std::optional<unsigned> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws")
    return 80;
  if (scheme == "https" || scheme == "wss")
    return 443;
  if (scheme == "ftp")
    return 21;
  return std::nullopt;
}

// Percent-encode sets; every byte outside printable ASCII is always encoded.
enum class EncodeSet { Query, SpecialQuery, Path, Userinfo };

// Every set encodes controls, space, bytes from 0x7F up and the four characters " # < >; the
// switch adds each set's extras, with Userinfo holding Path's plus more, and '[' through ']' also
// covering '\'.
bool needs_encoding(unsigned char c, EncodeSet set) {
  if (c < 0x21 || c > 0x7e || c == '"' || c == '#' || c == '<' || c == '>')
    return true;
  switch (set) {
  case EncodeSet::Query:
    return false;
  case EncodeSet::SpecialQuery:
    return c == '\'';
  case EncodeSet::Path:
    return c == '?' || c == '^' || c == '`' || c == '{' || c == '}';
  case EncodeSet::Userinfo:
    return c == '?' || c == '^' || c == '`' || c == '{' || c == '}' || c == '/' || c == ':' ||
           c == ';' || c == '=' || c == '@' || (c >= '[' && c <= ']') || c == '|';
  }
  return false;
}

// An encoded byte becomes "%" and two upper-case hex digits, e.g. a space becomes "%20"; bytes
// outside the set are copied unchanged.
std::string percent_encode(std::string_view text, EncodeSet set) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (needs_encoding(byte, set)) {
      out += '%';
      out += digits[byte >> 4];
      out += digits[byte & 15];
    } else {
      out += c;
    }
  }
  return out;
}

// Decodes "%XX" only when both X are hex; a "%" without two hex digits after it, including one in
// the last two positions, is copied as is.
std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && is_hex(text[i + 1]) && is_hex(text[i + 2])) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Leading and trailing C0 controls and spaces go, and every tab and newline.
std::string strip_input(std::string_view url) {
  // Space and every C0 control count, since all are at or below 0x20.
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

// --- IPv4 -----------------------------------------------------------------

std::optional<std::uint64_t> parse_ipv4_number(std::string_view part) {
  if (part.empty())
    return std::nullopt;
  unsigned radix = 10;
  // The prefix picks the radix: "0x1F" is 31, "017" is octal 15, "0x" alone is 0, and a lone "0"
  // stays decimal.
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    radix = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    radix = 8;
    part.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (const char c : part) {
    const bool valid = radix == 16 ? is_hex(c) : is_digit(c) && (radix == 10 || c < '8');
    if (!valid)
      return std::nullopt;
    // Clamping at 2^40 keeps the multiply from overflowing on long digit runs, and every clamped
    // value still fails the range checks of parse_ipv4.
    value = std::min<std::uint64_t>(value * radix + static_cast<unsigned>(hex_value(c)),
                                    std::uint64_t{1} << 40); // far past any valid part
  }
  return value;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const auto end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos)
      return parts;
    start = end + 1;
  }
}

// True when the last label, after one trailing empty label is dropped, is all decimal or "0x" plus
// hex: "a.0x1f." yes, "a.1f" no.
bool ends_in_a_number(std::string_view host) {
  auto parts = split(host, '.');
  if (parts.back().empty()) {
    if (parts.size() == 1)
      return false;
    parts.pop_back();
  }
  const auto last = parts.back();
  if (!last.empty() && std::ranges::all_of(last, is_digit))
    return true;
  return last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X') &&
         std::ranges::all_of(last.substr(2), is_hex);
}

std::optional<std::string> parse_ipv4(std::string_view host) {
  auto parts = split(host, '.');
  if (parts.back().empty() && parts.size() > 1)
    parts.pop_back();
  if (parts.size() > 4)
    return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (const auto part : parts) {
    const auto number = parse_ipv4_number(part);
    if (!number)
      return std::nullopt;
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255)
      return std::nullopt;
  // The last number fills the bytes left over: with n numbers it must be below 2^(8*(5-n)), i.e.
  // 256 for four and 2^32 for one.
  if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - numbers.size()))))
    return std::nullopt;
  // Leading numbers fill bytes from the top, so "0x7f.1" becomes 127 << 24 plus 1, written
  // 127.0.0.1.
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    address += numbers[i] << (8 * (3 - i));
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." +
         std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
}

// --- IPv6 -----------------------------------------------------------------

std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view input) {
  // piece is the next 16-bit slot to fill, and compress records the slot after a "::"; the pieces
  // parsed after it are shifted to the end afterwards.
  std::array<std::uint16_t, 8> address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t i = 0;
  const auto at = [&](std::size_t k) { return k < input.size() ? input[k] : '\0'; };
  if (at(0) == ':') {
    if (at(1) != ':')
      return std::nullopt;
    i = 2;
    // A leading "::" counts as the zero piece 0, so piece and compress both become 1.
    compress = ++piece;
  }
  while (i < input.size()) {
    if (piece == 8)
      return std::nullopt;
    // A colon here directly follows one already consumed after a piece, so it forms a "::", and
    // only one is allowed.
    if (input[i] == ':') {
      if (compress)
        return std::nullopt;
      ++i;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && i < input.size() && is_hex(input[i])) {
      value = value * 16 + static_cast<unsigned>(hex_value(input[i++]));
      ++length;
    }
    if (at(i) == '.') {
      // An embedded IPv4 address needs two free pieces, so piece at most 6; its first digits were
      // read as hex, so the scan restarts at them in decimal.
      if (length == 0 || piece > 6)
        return std::nullopt;
      i -= length;
      int numbers_seen = 0;
      while (i < input.size()) {
        if (numbers_seen > 0) {
          if (input[i] != '.' || numbers_seen >= 4)
            return std::nullopt;
          ++i;
        }
        if (!is_digit(at(i)))
          return std::nullopt;
        std::optional<unsigned> part;
        while (is_digit(at(i))) {
          const unsigned digit = static_cast<unsigned>(input[i++] - '0');
          // part is still empty before the first digit, so only a "0" followed by more digits, as
          // in "01", ends up here.
          if (part == 0u)
            return std::nullopt; // a leading zero
          part = part.value_or(0) * 10 + digit;
          if (*part > 255)
            return std::nullopt;
        }
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *part);
        if (++numbers_seen == 2 || numbers_seen == 4)
          ++piece;
      }
      if (numbers_seen != 4)
        return std::nullopt;
      break;
    }
    // After a piece comes either the end or a colon that is not the last character, so "1:" fails.
    if (at(i) == ':') {
      if (++i == input.size())
        return std::nullopt;
    } else if (i < input.size()) {
      return std::nullopt;
    }
    address[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress) {
    // For "1::2" compress is 2 and piece 3, so one swap moves 2 from slot 2 to slot 7, giving
    // 1:0:0:0:0:0:0:2; without "::" all eight pieces are required.
    std::size_t swaps = piece - *compress;
    for (piece = 7; piece != 0 && swaps > 0; --piece, --swaps)
      std::swap(address[piece], address[*compress + swaps - 1]);
  } else if (piece != 8) {
    return std::nullopt;
  }
  return address;
}

std::string serialize_ipv6(const std::array<std::uint16_t, 8> &address) {
  // The first longest run of two or more zero pieces becomes "::".
  std::size_t best_start = 8, best_length = 1;
  for (std::size_t i = 0; i < 8;) {
    std::size_t j = i;
    while (j < 8 && address[j] == 0)
      ++j;
    // Only a strictly longer run replaces the best, so the first of equal runs wins, and starting
    // best_length at 1 keeps a lone zero written as "0".
    if (j - i > best_length) {
      best_start = i;
      best_length = j - i;
    }
    i = j == i ? i + 1 : j;
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < 8; ++i) {
    // The run becomes one ":" after the previous piece's ":", or "::" at the start, and i then
    // skips it: [1,0,0,0,0,0,0,0] gives "1::", and all zeros give "::".
    if (i == best_start) {
      out += i == 0 ? "::" : ":";
      i += best_length - 1;
      continue;
    }
    std::string piece;
    for (unsigned value = address[i]; value != 0 || piece.empty(); value >>= 4)
      piece.insert(piece.begin(), digits[value & 15]);
    out += piece;
    if (i != 7)
      out += ':';
  }
  return out;
}

// --- Host -----------------------------------------------------------------

std::optional<std::string> parse_host(std::string_view input) {
  // A bracketed host can only be IPv6 and is written back in brackets in its shortest form:
  // "[0:0::1]" becomes "[::1]".
  if (input.starts_with('[')) {
    if (!input.ends_with(']'))
      return std::nullopt;
    const auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address)
      return std::nullopt;
    return "[" + serialize_ipv6(*address) + "]";
  }
  // Domain to ASCII for ASCII input is lower-casing; internationalised names
  // (non-ASCII after decoding) are not supported and fail.
  const auto domain = lower(percent_decode(input));
  // Checked after decoding, so "%25" becomes a rejected "%" and any escape producing a byte from
  // 0x7F up fails.
  const bool forbidden = std::ranges::any_of(domain, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte >= 0x7f || c == '%' ||
           forbidden_host_points.find(c) != std::string_view::npos;
  });
  if (domain.empty() || forbidden)
    return std::nullopt;
  if (ends_in_a_number(domain))
    return parse_ipv4(domain);
  return domain;
}

// --- Path -----------------------------------------------------------------

bool is_single_dot(std::string_view segment) {
  return segment == "." || lower(segment) == "%2e";
}

bool is_double_dot(std::string_view segment) {
  const auto s = lower(segment);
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
    // ".." removes the previous segment but never goes above the root; at the end of the path it
    // also leaves an empty segment, so "/a/b/.." becomes "/a/".
    if (is_double_dot(segment)) {
      if (!segments.empty())
        segments.pop_back();
      if (last)
        segments.emplace_back();
    } else if (is_single_dot(segment)) {
      if (last)
        segments.emplace_back();
    } else {
      // Other segments are kept and encoded with the Path set; empty input yields one empty
      // segment, so its path is "/", and "/a/./b/../c" gives "/a/c".
      segments.push_back(percent_encode(segment, EncodeSet::Path));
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

} // namespace

// Parses an absolute URL with a special scheme into scheme, userinfo, host, port, path and query,
// and drops the fragment; fails on any other scheme, an empty or invalid host, or a bad port.
std::optional<ParsedUrl> parse_url(std::string_view raw) {
  const auto url = strip_input(raw);
  const std::string_view input = url;

  ParsedUrl result;
  const auto colon = input.find(':');
  if (colon == std::string_view::npos || colon == 0 || !is_alpha(input[0]))
    return std::nullopt;
  const auto scheme = input.substr(0, colon);
  if (!std::ranges::all_of(scheme, [](char c) {
        return is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.';
      }))
    return std::nullopt;
  result.scheme = lower(scheme);
  // The scheme's default port both rejects non-special schemes and is dropped below when it is
  // given explicitly.
  const auto scheme_port = default_port(result.scheme);
  if (!scheme_port)
    return std::nullopt; // only the special schemes with a network host

  // Any run of slashes or backslashes leads to the authority.
  auto rest = input.substr(colon + 1);
  while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\'))
    rest.remove_prefix(1);

  const auto authority_end = std::min(rest.find_first_of("/\\?#"), rest.size());
  auto authority = rest.substr(0, authority_end);
  rest.remove_prefix(authority_end);

  // The last "@" ends the userinfo, so in "u@v@host" the user is "u%40v"; the password follows the
  // first ":", and any later colons in it are encoded.
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    const auto userinfo = authority.substr(0, at);
    const auto separator = userinfo.find(':');
    result.username = percent_encode(userinfo.substr(0, separator), EncodeSet::Userinfo);
    if (separator != std::string_view::npos)
      result.password = percent_encode(userinfo.substr(separator + 1), EncodeSet::Userinfo);
    authority.remove_prefix(at + 1);
  }

  // The port follows the last colon outside an IPv6 literal.
  std::string_view host_text = authority;
  std::optional<std::string_view> port_text;
  for (std::size_t i = 0, depth = 0; i < authority.size(); ++i) {
    if (authority[i] == '[')
      depth = 1;
    else if (authority[i] == ']')
      depth = 0;
    else if (authority[i] == ':' && depth == 0) {
      host_text = authority.substr(0, i);
      port_text = authority.substr(i + 1);
      break;
    }
  }
  if (host_text.empty())
    return std::nullopt;
  auto host = parse_host(host_text);
  if (!host)
    return std::nullopt;
  result.host = std::move(*host);

  if (port_text && !port_text->empty()) {
    if (!std::ranges::all_of(*port_text, is_digit))
      return std::nullopt;
    unsigned long port = 0;
    for (const char c : *port_text)
      if ((port = port * 10 + static_cast<unsigned>(c - '0')) > 65535)
        return std::nullopt;
    if (port != *scheme_port)
      result.port = static_cast<unsigned>(port);
  }

  const auto query_start = rest.find('?');
  const auto fragment_start = rest.find('#');
  const auto path_end = std::min({query_start, fragment_start, rest.size()});
  result.path = parse_path(rest.substr(0, path_end));
  // A query exists only when "?" comes before any "#": "?a#b" gives query "a", and "#x?y" gives
  // none.
  if (query_start < fragment_start && query_start != std::string_view::npos)
    result.query = percent_encode(
        rest.substr(query_start + 1, std::min(fragment_start, rest.size()) - query_start - 1),
        EncodeSet::SpecialQuery);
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
  // Only one "*", as the last character of the path, is accepted; the host part may not hold "@",
  // "%" or "\", which the URL parser would turn into userinfo, decoded text or a separator.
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

// A URL that fails to parse is never allowed, and an empty allow list allows no URL.
bool UrlScope::allows(std::string_view url) const {
  const auto parsed = parse_url(url);
  return parsed &&
         std::ranges::any_of(allow_, [&](const UrlPattern &p) { return p.matches(*parsed); });
}

} // namespace shell
