#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace shell::url {

// The host of a special URL as the URL Standard serialises it: a lower-case
// ASCII domain, a dotted IPv4 address or a bracketed IPv6 address; none when
// it is not a valid host. Internationalised names are not supported.
[[nodiscard]] std::optional<std::string> parse_host(std::string_view input);

} // namespace shell::url
