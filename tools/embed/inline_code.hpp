#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rvt::embed {

// The pages run under a policy that admits no inline code, so the build
// refuses a page that has some instead of hashing it: an inline script
// element (one without "src"), a style element, a "style" attribute or an
// event-handler attribute ("on..."). Returns a description with the line of
// the first one found, or none for a clean page.
[[nodiscard]] std::optional<std::string> find_inline_code(std::string_view html);

} // namespace rvt::embed
