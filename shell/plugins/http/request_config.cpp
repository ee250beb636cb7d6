/*
 * Turns a page's client config into a RequestConfig by checking, in order, the object's shape, the
 * URL against the scope, that the URL parses and carries no credentials, the method as a token,
 * and each header's name and value. The first failed check returns its error, and nothing after it
 * is read. The URL that is stored is the serialized form of the parsed URL, not the page's own
 * text.
 */
#include "request_config.hpp"

#include <algorithm>
#include <cctype>

namespace shell::http {

namespace {

// RFC 9110 token characters, for methods and header names.
bool is_token(std::string_view text) {
  // Only ASCII letters, digits and these symbols are accepted, and an empty string is never a
  // token.
  constexpr std::string_view extra = "!#$%&'*+-.^_`|~";
  return !text.empty() && std::ranges::all_of(text, [&](char c) {
    const auto byte = static_cast<unsigned char>(c);
    // The byte < 0x80 guard stops isalnum from accepting letters above ASCII that the current
    // locale might count.
    return (byte < 0x80 && std::isalnum(byte)) || extra.find(c) != std::string_view::npos;
  });
}

// No line breaks or other control characters that could end the header.
bool is_header_value(std::string_view text) {
  return std::ranges::none_of(text, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    // Tab is the only control byte allowed. CR and LF are refused so that a value cannot start a
    // new header line, and DEL is refused as well.
    return (byte < 0x20 && c != '\t') || byte == 0x7f;
  });
}

Result<std::vector<std::pair<std::string, std::string>>> read_headers(const Json &config) {
  std::vector<std::pair<std::string, std::string>> headers;
  const auto found = config.find("headers");
  // A missing or null `headers` yields an empty list, not an error.
  if (found == config.end() || found->is_null())
    return headers;
  if (!found->is_array())
    return fail("invalid request: `headers` must be a list of [name, value] pairs");
  for (const auto &pair : *found) {
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
      return fail("invalid request: `headers` must be a list of [name, value] pairs");
    auto name = pair[0].get<std::string>();
    auto value = pair[1].get<std::string>();
    if (!is_token(name))
      return fail("invalid request: bad header name \"" + name + "\"");
    if (!is_header_value(value))
      return fail("invalid request: bad value for header " + name);
    // Repeated names are kept as separate pairs, in the page's order.
    headers.emplace_back(std::move(name), std::move(value));
  }
  return headers;
}

} // namespace

std::string scope_refusal(std::string_view url) {
  return "url not allowed on the configured scope: " + std::string(url);
}

Result<RequestConfig> read_request(const Json &client_config,
                                   const std::optional<UrlScope> &scope) {
  if (!client_config.is_object())
    return fail("invalid request: `clientConfig` must be an object");
  const auto url = client_config.find("url");
  if (url == client_config.end() || !url->is_string())
    return fail("invalid request: `url` must be a string");
  const auto text = url->get<std::string>();
  // The scope check runs on the raw text before parsing. With no scope at all, every URL is
  // refused.
  if (!scope || !scope->allows(text))
    return fail(scope_refusal(text));
  auto parsed = parse_url(text);
  // A URL that the scope allows but that does not parse gets the same refusal text as one outside
  // the scope.
  if (!parsed)
    return fail(scope_refusal(text));
  // As a browser's fetch does: a URL with credentials is not requested.
  if (!parsed->username.empty() || !parsed->password.empty())
    return fail("invalid request: the URL includes credentials");

  RequestConfig request;
  // The client requests this serialized form of the parse, not the page's text.
  request.url = serialize_url(*parsed);
  request.method = "GET";
  // A missing or null method keeps GET. A non-string or non-token method is refused; for example,
  // "GET /" fails on its space.
  if (const auto method = client_config.find("method");
      method != client_config.end() && !method->is_null()) {
    if (!method->is_string() || !is_token(method->get<std::string>()))
      return fail("invalid request: bad method");
    request.method = method->get<std::string>();
  }
  auto headers = read_headers(client_config);
  if (!headers)
    return std::unexpected(headers.error());
  request.headers = std::move(*headers);
  return request;
}

} // namespace shell::http
