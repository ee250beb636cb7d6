#include "search_url.hpp"

#include <array>

#include "shell/url_pattern.hpp"

namespace radio_velmora_tray {
namespace {

constexpr std::array<char, 16> hex_digits{'0', '1', '2', '3', '4', '5', '6', '7',
                                          '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};

void append_escaped(std::string &out, unsigned char byte) {
  out += '%';
  out += hex_digits[byte >> 4];
  out += hex_digits[byte & 0x0F];
}

[[nodiscard]] bool is_ascii_alphanumeric(unsigned char byte) {
  return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
         (byte >= 'a' && byte <= 'z');
}

[[nodiscard]] bool needs_escape_in_segment(unsigned char byte) {
  if (byte < 0x20 || byte >= 0x7F)
    return true;
  constexpr std::string_view special = " \"#%/<>?\\`{}";
  return special.find(static_cast<char>(byte)) != std::string_view::npos;
}

// Parses "https://" + host + path; the error describes why it does not parse.
[[nodiscard]] shell::Result<shell::ParsedUrl> parse_base(std::string_view host,
                                                         std::string_view path) {
  std::string address = "https://";
  address += host;
  address += path;
  auto parsed = shell::parse_url(address);
  if (!parsed || parsed->host.empty())
    return shell::fail("invalid base address: " + address);
  return *parsed;
}

} // namespace

std::string form_encode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (is_ascii_alphanumeric(byte) || byte == '*' || byte == '-' || byte == '.' || byte == '_')
      out += c;
    else if (byte == ' ')
      out += '+';
    else
      append_escaped(out, byte);
  }
  return out;
}

std::string path_segment_encode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\t' || byte == '\n' || byte == '\r')
      continue;
    if (needs_escape_in_segment(byte))
      append_escaped(out, byte);
    else
      out += c;
  }
  return out;
}

void append_search_query(std::string &query, std::size_t start, std::string_view value) {
  if (query.size() > start)
    query += '&';
  query += form_encode("search_query");
  query += '=';
  query += form_encode(value);
}

shell::Result<std::string> video_search_address(std::string_view host, std::string_view query) {
  auto url = parse_base(host, "/results");
  if (!url)
    return std::unexpected(url.error());
  url->query.clear();
  append_search_query(url->query, 0, query);
  return shell::serialize_url(*url);
}

shell::Result<std::string> music_search_address(std::string_view host, std::string_view query) {
  auto url = parse_base(host, "/search/");
  if (!url)
    return std::unexpected(url.error());
  if (url->path.ends_with('/'))
    url->path.pop_back();
  // A "." or ".." segment would move the address elsewhere once the browser
  // resolves it, so such a query adds no segment. The test runs on the text
  // that is actually written, after tabs and line breaks are removed.
  const std::string segment = path_segment_encode(query);
  if (segment != "." && segment != "..")
    url->path += "/" + segment;
  return shell::serialize_url(*url);
}

} // namespace radio_velmora_tray
