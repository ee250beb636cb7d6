#pragma once

// Files of the source tree, read by the tests.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace rvt_test {

inline const std::filesystem::path source_dir = RVT_SOURCE_DIR;

inline std::vector<std::uint8_t> read_bytes(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string read_text(const std::filesystem::path &path) {
  const auto bytes = read_bytes(path);
  return {bytes.begin(), bytes.end()};
}

// Every regular file below `root`, as paths relative to it, sorted.
inline std::vector<std::string> files_below(const std::filesystem::path &root) {
  std::vector<std::string> files;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(root))
    if (entry.is_regular_file())
      files.push_back(entry.path().lexically_relative(root).generic_string());
  std::ranges::sort(files);
  return files;
}

} // namespace rvt_test
