// rvt_embed_assets SYMBOL OUT.cpp OUT.hpp INCLUDE-NAME SETTINGS ROOT FILE...
// Embeds the files (paths relative to ROOT) as `shell::WebAssetTable SYMBOL()`,
// the scripts with the settings of the file SETTINGS ("NAME=VALUE" lines) put in.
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
  if (files->inputs.size() < 2) {
    std::cerr << files->tool << ": a settings file and a folder expected\n";
    return 2;
  }
  const auto settings = read_settings(files->inputs[0]);
  if (!settings)
    return write_generated(*files, std::unexpected(settings.error()));
  const std::filesystem::path root = files->inputs[1];
  const std::vector<std::filesystem::path> relative(files->inputs.begin() + 2, files->inputs.end());
  const auto assets = collect_web_assets(root, relative, *settings);
  if (!assets)
    return write_generated(*files, std::unexpected(assets.error()));
  return write_generated(*files,
                         Generated{web_assets_source(*assets, *files), web_assets_header(*files)});
}
