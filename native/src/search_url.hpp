#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "shell/error.hpp"

namespace radio_velmora_tray {

// application/x-www-form-urlencoded form of the UTF-8 bytes of `text`.
[[nodiscard]] std::string form_encode(std::string_view text);

// `text` as one percent-encoded URL path segment: tab, line feed and
// carriage return removed, controls, non-ASCII bytes and the path's special
// characters escaped.
[[nodiscard]] std::string path_segment_encode(std::string_view text);

// Appends the pair "search_query=<value>" to `query`, whose part from
// `start` on is the query under construction, with "&" before it when that
// part already holds a pair.
void append_search_query(std::string &query, std::size_t start, std::string_view value);

// The video site's results page at `host` for `query`.
[[nodiscard]] shell::Result<std::string> video_search_address(std::string_view host,
                                                              std::string_view query);

// The music service's search page at `host` for `query`.
[[nodiscard]] shell::Result<std::string> music_search_address(std::string_view host,
                                                              std::string_view query);

} // namespace radio_velmora_tray
