#pragma once

// Build settings put into the front end's scripts: every "@NAME@" of a
// setting's name becomes its value, before the scripts are hashed.

#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace rvt::embed {

using Settings = std::map<std::string, std::string, std::less<>>;

// Lines "NAME=VALUE" (no spaces around "="); blank lines are skipped. A name
// is "RVT_" followed by capitals, digits and "_"; a value holds only
// letters, digits and ".-_:~", so that it is safe inside a script's string.
[[nodiscard]] std::expected<Settings, std::string> parse_settings(std::string_view text);
[[nodiscard]] std::expected<Settings, std::string> read_settings(const std::filesystem::path &path);

// Replaces each "@NAME@" of a setting by its value. Fails on a "@RVT_...@"
// that names no setting, so that a script never ships a placeholder.
[[nodiscard]] std::expected<std::string, std::string> substitute_settings(std::string_view text,
                                                                          const Settings &settings);

} // namespace rvt::embed
