#pragma once

// Font families that the pages name but the desktop may lack ("Segoe UI" on
// Linux). For each family WebKit asks fontconfig for, fontconfig adds its
// whole fallback list (a hundred names on Debian), and WebKit's matcher
// tests every name of that list for its binding one by one before it turns
// down any font that is not the family itself. The pages name their families
// at every size and weight, so start-up spent thousands of such tests on
// families that were never there. A rule that leaves these patterns with
// their own family alone gives every lookup the same answer without the
// list.

#include <gio/gio.h>

#include <span>
#include <string>
#include <string_view>

namespace shell::gtk {

// fontconfig configuration text: everything `base_config` (a file name)
// configures, then, for each of `families`, a rule that leaves a pattern
// asking for that family first with that family alone.
[[nodiscard]] std::string exact_family_config(std::string_view base_config,
                                              std::span<const std::string_view> families);

// Writes that configuration over the one fontconfig would use into
// `folder` and points FONTCONFIG_FILE at it, for the web processes that
// WebKit starts from this process's environment. Changes the environment:
// call before any thread starts. Nothing changes when `families` is empty
// or the file cannot be written.
void match_page_fonts_exactly(std::span<const std::string_view> families,
                              const std::string &folder);

// Gives a program that `context` launches the fontconfig file this process
// was started with.
void restore_font_environment(GAppLaunchContext *context);

} // namespace shell::gtk
