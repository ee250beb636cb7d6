#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace rvt::embed {

[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string>
read_file(const std::filesystem::path &path);

// Writes `content` unless the file already holds exactly that, so that an
// unchanged output does not make the build recompile its users.
[[nodiscard]] std::expected<void, std::string> write_if_changed(const std::filesystem::path &path,
                                                                std::string_view content);

} // namespace rvt::embed
