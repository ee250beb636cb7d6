#include "search_url.hpp"

#include "shell/percent_encoding.hpp"
#include "shell/url.hpp"

namespace radio_velmora_tray {
namespace {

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
  return shell::percent_encode(text, shell::PercentEncodeSet::Form);
}

std::string path_segment_encode(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  for (const char c : text)
    if (c != '\t' && c != '\n' && c != '\r')
      kept += c;
  return shell::percent_encode(kept, shell::PercentEncodeSet::PathSegment);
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
