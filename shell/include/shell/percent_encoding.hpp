#pragma once

#include <string>
#include <string_view>

namespace shell {

// The bytes that percent_encode writes as "%XX". Every byte outside
// printable ASCII is in every set.
enum class PercentEncodeSet {
  Query,        // the WHATWG query set: space " # < >
  SpecialQuery, // the query of a special URL: Query and '
  Path,         // Query and ? ^ ` { }
  Userinfo,     // Path and / : ; = @ [ \ ] |
  // Text kept as one path segment of a special URL: space " # % / < > ? \ ` { }
  PathSegment,
  // application/x-www-form-urlencoded: all but ASCII letters, digits and
  // * - . _; a space is written as "+".
  Form,
};

// `text`'s bytes with those of `set` percent-encoded (upper-case hex digits).
[[nodiscard]] std::string percent_encode(std::string_view text, PercentEncodeSet set);

} // namespace shell
