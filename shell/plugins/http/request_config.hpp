#pragma once

// A page's request as the HTTP plugin takes it: checked against the URL scope
// before anything else happens, and with the URL that the check saw.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/error.hpp"
#include "shell/json.hpp"
#include "shell/url_pattern.hpp"

namespace shell::http {

struct RequestConfig {
  std::string method;
  std::string url; // as the scope check parsed it: the client requests exactly this
  std::vector<std::pair<std::string, std::string>> headers;
};

// "url not allowed on the configured scope: " + url
[[nodiscard]] std::string scope_refusal(std::string_view url);

// Reads {method, url, headers: [[name, value], ...]} (method "GET" when
// left out). A URL outside `scope`, or any URL without a scope, is refused.
[[nodiscard]] Result<RequestConfig> read_request(const Json &client_config,
                                                 const std::optional<UrlScope> &scope);

} // namespace shell::http
