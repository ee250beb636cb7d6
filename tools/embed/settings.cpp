/*
 * Parses "NAME=VALUE" setting text into a map and puts those values into script text.
 * parse_settings splits the text on '\n' and checks each name and value; read_settings reads a
 * file and passes its bytes to parse_settings. substitute_settings scans the text for "@RVT_...@"
 * matches and copies the text between them, with each placeholder swapped for its setting's value.
 */
#include "settings.hpp"

#include <algorithm>
#include <regex>

#include "file_io.hpp"

namespace rvt::embed {
namespace {

const std::regex &placeholder() {
  // Group 1 is the bare name, so "@RVT_HOST@" looks up "RVT_HOST". An "@...@" not of this form
  // does not match and is copied unchanged.
  static const std::regex pattern("@(RVT_[A-Z0-9_]+)@");
  return pattern;
}

bool is_name(std::string_view name) {
  static const std::regex pattern("RVT_[A-Z0-9_]+");
  // regex_match needs the whole name to fit, so "RVT_A b" is rejected rather than matched by a
  // prefix.
  return std::regex_match(name.begin(), name.end(), pattern);
}

bool is_safe_value(std::string_view value) {
  // The range may be empty, so "RVT_X=" is accepted with an empty value. A '\r' left by CRLF line
  // ends fails this check.
  return std::ranges::all_of(value, [](unsigned char c) {
    return std::isalnum(c) ||
           std::string_view(".-_:~").find(static_cast<char>(c)) != std::string_view::npos;
  });
}

} // namespace

std::expected<Settings, std::string> parse_settings(std::string_view text) {
  Settings settings;
  while (!text.empty()) {
    // find returns npos on a last line with no '\n', and min turns that into the end of the text.
    const auto end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    // end + 1 skips the '\n'. min keeps remove_prefix within the view when the last line had no
    // '\n'.
    text.remove_prefix(std::min(end + 1, text.size()));
    if (line.empty())
      continue;
    const auto equals = line.find('=');
    const std::string_view name = line.substr(0, equals);
    if (equals == std::string_view::npos || !is_name(name))
      return std::unexpected("not a setting line: " + std::string(line));
    const std::string_view value = line.substr(equals + 1);
    if (!is_safe_value(value))
      return std::unexpected("the value of " + std::string(name) +
                             " may hold only letters, digits and \".-_:~\"");
    // A name given twice keeps its later value.
    settings.insert_or_assign(std::string(name), std::string(value));
  }
  return settings;
}

std::expected<Settings, std::string> read_settings(const std::filesystem::path &path) {
  const auto bytes = read_file(path);
  if (!bytes)
    return std::unexpected(bytes.error());
  return parse_settings({reinterpret_cast<const char *>(bytes->data()), bytes->size()});
}

std::expected<std::string, std::string> substitute_settings(std::string_view text,
                                                            const Settings &settings) {
  std::string out;
  auto copied = text.begin();
  for (std::regex_iterator<std::string_view::const_iterator>
           it(text.begin(), text.end(), placeholder()),
       end;
       it != end; ++it) {
    const auto found = settings.find((*it)[1].str());
    if (found == settings.end())
      return std::unexpected("no setting " + (*it)[1].str() + " for the placeholder " + it->str());
    // Appends the text between the previous match's end and this match's start.
    out.append(copied, (*it)[0].first);
    out += found->second;
    copied = (*it)[0].second;
  }
  // Appends the tail after the last match; with no match, this is the whole text.
  out.append(copied, text.end());
  return out;
}

} // namespace rvt::embed
