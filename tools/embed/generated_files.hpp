#pragma once

// The command line that every embed tool shares:
//   TOOL SYMBOL OUT.cpp OUT.hpp INCLUDE-NAME INPUT...
// SYMBOL is the qualified name of the generated function, INCLUDE-NAME the
// name under which the generated source includes its header.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "source_writer.hpp"

namespace rvt::embed {

struct GeneratedFiles {
  std::string tool;
  QualifiedName symbol;
  std::filesystem::path source;
  std::filesystem::path header;
  std::string include_name;
  std::vector<std::string> inputs;
};

// Source and header texts.
using Generated = std::pair<std::string, std::string>;

[[nodiscard]] std::expected<GeneratedFiles, std::string> parse_command_line(int argc, char **argv);

// Writes both files; prints the error and returns 1 on failure.
int write_generated(const GeneratedFiles &files,
                    const std::expected<Generated, std::string> &content);

// The whole of a tool that turns one input file into one function.
using RenderOne = std::function<std::expected<Generated, std::string>(
    const GeneratedFiles &files, const std::vector<std::uint8_t> &input)>;
int embed_one_file(int argc, char **argv, const RenderOne &render);

// A generated header: `includes` (lines), then `declaration` inside the
// symbol's namespace.
[[nodiscard]] std::string generated_header(const GeneratedFiles &files, std::string_view includes,
                                           std::string_view declaration);
// The top of a generated source: the notice and the include of its header.
[[nodiscard]] std::string generated_source_top(const GeneratedFiles &files);

} // namespace rvt::embed
