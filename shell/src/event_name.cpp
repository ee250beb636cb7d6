/*
 * Checks event names against a fixed ASCII set and returns an error that quotes the rejected name.
 */
#include "event_name.hpp"
#include "text.hpp"

#include <algorithm>

namespace shell::detail {

namespace {
bool allowed(char c) {
  // Plain ASCII ranges: the locale plays no part, and any byte of 0x80 or above is refused.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '/' || c == ':' || c == '_';
}
} // namespace

Result<void> check_event_name(std::string_view name) {
  if (name.empty() || !std::ranges::all_of(name, allowed))
    return fail(cat({"invalid event name `", name,
                     "`: only alphanumeric characters, `-`, `/`, `:` and `_` are allowed"}));
  return {};
}

} // namespace shell::detail
