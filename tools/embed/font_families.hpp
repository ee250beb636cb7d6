#pragma once

// The font families that a front end's stylesheets name, so that the
// program can tell the font matcher about them (see shell/gtk's
// PlatformOptions::page_font_families).

#include <string>
#include <string_view>
#include <vector>

namespace rvt::embed {

// The family names in `css`'s font-family declarations, with custom
// properties that they take through var() put in, unquoted, in order of
// first appearance, without duplicates. CSS's generic families (serif,
// sans-serif, system-ui, ui-monospace, ...) are left out: the matcher gives
// them the desktop's choice.
[[nodiscard]] std::vector<std::string> font_families_named(std::string_view css);

// Adds the families of `more` that `families` lacks, keeping the order.
void add_font_families(std::vector<std::string> &families, const std::vector<std::string> &more);

} // namespace rvt::embed
