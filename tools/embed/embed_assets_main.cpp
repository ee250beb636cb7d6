// rvt_embed_assets SYMBOL OUT.cpp OUT.hpp INCLUDE-NAME ROOT FILE...
// Embeds the files (paths relative to ROOT) as `shell::WebAssetTable SYMBOL()`.
#include <iostream>

#include "generated_files.hpp"
#include "web_assets.hpp"

int main(int argc, char **argv) {
  using namespace rvt::embed;
  const auto files = parse_command_line(argc, argv);
  if (!files) {
    std::cerr << files.error() << '\n';
    return 2;
  }
  const std::filesystem::path root = files->inputs.front();
  const std::vector<std::filesystem::path> relative(files->inputs.begin() + 1, files->inputs.end());
  const auto assets = collect_web_assets(root, relative);
  if (!assets)
    return write_generated(*files, std::unexpected(assets.error()));
  return write_generated(*files,
                         Generated{web_assets_source(*assets, *files), web_assets_header(*files)});
}
