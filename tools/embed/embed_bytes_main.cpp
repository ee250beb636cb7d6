// rvt_embed_bytes SYMBOL OUT.cpp OUT.hpp INCLUDE-NAME FILE
// Embeds one file's bytes as `std::span<const std::uint8_t> SYMBOL() noexcept`.
#include "generated_files.hpp"

// The generated source keeps the bytes in an array named bytes in an anonymous namespace. The
// function returns a span over it whose length is written as a literal from bytes.size().
int main(int argc, char **argv) {
  using namespace rvt::embed;
  return embed_one_file(argc, argv, [](const GeneratedFiles &files, const auto &bytes) {
    const auto &name = files.symbol.name;
    const auto source = generated_source_top(files) + "namespace {\n" + byte_array("bytes", bytes) +
                        "} // namespace\n\n" + open_namespace(files.symbol) +
                        "std::span<const std::uint8_t> " + name + "() noexcept { return {bytes, " +
                        std::to_string(bytes.size()) + "}; }\n" + close_namespace(files.symbol);
    const auto header =
        generated_header(files, "#include <cstdint>\n#include <span>\n",
                         "[[nodiscard]] std::span<const std::uint8_t> " + name + "() noexcept;");
    return std::expected<Generated, std::string>(Generated{source, header});
  });
}
