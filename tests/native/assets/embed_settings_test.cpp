// The build settings that the embed step puts into the scripts: the settings
// file, the placeholders, and the table made with them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "settings.hpp"
#include "shell/assets.hpp"
#include "web_assets.hpp"

namespace {

using rvt::embed::parse_settings;
using rvt::embed::Settings;
using rvt::embed::substitute_settings;

TEST(EmbedSettings, ReadsNameValueLines) {
  const auto settings = parse_settings("RVT_A=stream.example.test\n\nRVT_B_2=11608\nRVT_C=\n");
  ASSERT_TRUE(settings.has_value()) << settings.error();
  EXPECT_EQ(*settings,
            (Settings{{"RVT_A", "stream.example.test"}, {"RVT_B_2", "11608"}, {"RVT_C", ""}}));
}

TEST(EmbedSettings, RefusesLinesThatAreNoSettingAndValuesUnsafeInAScript) {
  for (const char *text : {"RVT_A", "A=b", "rvt_a=b", "RVT_A =b", "RVT_A=a\"b", "RVT_A=a\\b",
                           "RVT_A=a b", "RVT_A=</script>", "RVT_A=a'b", "RVT_A=${x}"})
    EXPECT_FALSE(parse_settings(text).has_value()) << text;
}

TEST(EmbedSettings, ReplacesEveryPlaceholderOfASetting) {
  const Settings settings{{"RVT_HOST", "h.test"}, {"RVT_PORT", "8443"}};
  const struct {
    const char *text;
    const char *expected;
  } cases[] = {
      {"const HOST = \"@RVT_HOST@\";", "const HOST = \"h.test\";"},
      {"`https://@RVT_HOST@:@RVT_PORT@/x` @RVT_HOST@", "`https://h.test:8443/x` h.test"},
      {"no placeholder @ here, a@b.c", "no placeholder @ here, a@b.c"},
      {"@OTHER@ stays", "@OTHER@ stays"},
      {"", ""},
  };
  for (const auto &c : cases) {
    const auto out = substitute_settings(c.text, settings);
    ASSERT_TRUE(out.has_value()) << c.text << ": " << out.error();
    EXPECT_EQ(*out, c.expected);
  }
}

TEST(EmbedSettings, APlaceholderWithoutASettingFails) {
  const auto out = substitute_settings("a @RVT_HOST@ @RVT_MISSING@", {{"RVT_HOST", "h"}});
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error(), "no setting RVT_MISSING for the placeholder @RVT_MISSING@");
}

TEST(EmbedSettings, TheTableServesAndHashesScriptsWithTheSettingsIn) {
  namespace fs = std::filesystem;
  const fs::path root =
      fs::temp_directory_path() / ("rvt_embed_settings_" + std::to_string(::getpid()));
  fs::create_directories(root);
  const auto write = [&](const char *name, const char *text) {
    std::ofstream(root / name, std::ios::binary) << text;
  };
  write("a.js", "const H = \"@RVT_HOST@\";");
  write("page.html", "<p>@RVT_HOST@</p>");
  write("bad.js", "@RVT_NONE@");
  const Settings settings{{"RVT_HOST", "h.test"}};

  const auto assets = rvt::embed::collect_web_assets(root, {"a.js", "page.html"}, settings);
  const auto failed = rvt::embed::collect_web_assets(root, {"bad.js"}, settings);
  fs::remove_all(root);
  ASSERT_TRUE(assets.has_value()) << assets.error();
  const std::string script = "const H = \"h.test\";";
  EXPECT_EQ(assets->script_hashes, std::vector<std::string>{rvt::embed::hash_source(
                                       std::vector<std::uint8_t>(script.begin(), script.end()))});
  for (const auto &[key, text] :
       {std::pair{"/a.js", script}, {"/page.html", "<p>@RVT_HOST@</p>"}}) {
    const auto found = std::ranges::find(assets->files, key, &rvt::embed::CompressedFile::key);
    ASSERT_NE(found, assets->files.end()) << key;
    const shell::EmbeddedAsset asset{key, found->brotli};
    const auto bytes = shell::WebAssetTable(std::span(&asset, 1), {}, {}).get(key);
    ASSERT_TRUE(bytes.has_value()) << key;
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), text) << key;
  }
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "/bad.js: no setting RVT_NONE for the placeholder @RVT_NONE@");
}

} // namespace
