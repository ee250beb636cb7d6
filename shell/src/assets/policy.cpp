/*
 * Adds script hashes to a Content-Security-Policy string. The policy is walked directive by
 * directive, split at semicolons, and each directive is copied as it stands. The hashes are
 * appended only to the first directive named script-src, and a policy without one comes back
 * unchanged.
 */
#include <algorithm>
#include <cctype>

#include "shell/assets.hpp"

namespace shell {
namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Whether the directive text (between semicolons) is named `name`; directive
// names are case-insensitive.
bool names_directive(std::string_view directive, std::string_view name) {
  const auto start = std::ranges::find_if_not(directive, is_space);
  const auto end = std::find_if(start, directive.end(), is_space);
  return std::ranges::equal(std::string_view(start, end), name, [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == b;
  });
}

} // namespace

std::string policy_with_hashes(std::string_view policy, std::span<const std::string_view> hashes) {
  std::string out;
  // The reserve is only a size hint; the string grows as needed.
  out.reserve(policy.size() + 54 * hashes.size());
  bool added = false;
  // The <= lets the text after the last semicolon be visited too. Example: "a;b" visits "a" and
  // "b", and "a;" visits "a" and "".
  for (std::size_t start = 0; start <= policy.size();) {
    const auto end = std::min(policy.find(';', start), policy.size());
    auto directive = policy.substr(start, end - start);
    if (!added && names_directive(directive, "script-src")) {
      // Sources go after the directive's last one, before any trailing blanks.
      const auto last = directive.find_last_not_of(" \t\n\r\f") + 1;
      out += directive.substr(0, last);
      for (const auto hash : hashes) {
        out += ' ';
        out += hash;
      }
      out += directive.substr(last);
      added = true;
    } else {
      out += directive;
    }
    // A semicolon is written back only where one was found, so the output keeps the input's
    // trailing semicolon, or its lack of one.
    if (end < policy.size())
      out += ';';
    start = end + 1;
  }
  return out;
}

} // namespace shell
