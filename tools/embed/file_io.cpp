/*
 * Reads whole files as bytes and writes generated text only when it differs from what the file
 * already holds. Both functions report failure through std::expected, with a message naming the
 * path.
 */
#include "file_io.hpp"

#include <fstream>
#include <iterator>

namespace rvt::embed {

std::expected<std::vector<std::uint8_t>, std::string> read_file(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::unexpected("cannot open " + path.string());
  // The istreambuf_iterator pair copies every byte unformatted, so line endings and zero bytes
  // come through unchanged.
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
  if (in.bad())
    return std::unexpected("cannot read " + path.string());
  return bytes;
}

std::expected<void, std::string> write_if_changed(const std::filesystem::path &path,
                                                  std::string_view content) {
  // A missing or unreadable old file counts as different, so the write is attempted.
  if (const auto old = read_file(path);
      old && std::string_view(reinterpret_cast<const char *>(old->data()), old->size()) == content)
    return {};
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  out.close();
  // Checking after close() makes a failed final flush count as a write error too.
  if (!out)
    return std::unexpected("cannot write " + path.string());
  return {};
}

} // namespace rvt::embed
