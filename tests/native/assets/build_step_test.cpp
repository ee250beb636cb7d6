// The embed build step: hashing, compression, the inline-code check and the
// table it makes from a folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "inline_code.hpp"
#include "shell/assets.hpp"
#include "web_assets.hpp"

namespace {

namespace fs = std::filesystem;
using rvt::embed::hash_source;

std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

TEST(HashSource, IsBase64OfTheSha256Digest) {
  EXPECT_EQ(hash_source(bytes_of("abc")), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
  EXPECT_EQ(hash_source({}), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
}

TEST(HashSource, ChangesWithAnyByte) {
  auto script = bytes_of("console.log('Radio Velmora');\n");
  const auto before = hash_source(script);
  for (std::size_t i = 0; i < script.size(); ++i) {
    auto changed = script;
    changed[i] ^= 1;
    EXPECT_NE(hash_source(changed), before) << "byte " << i;
  }
}

class FrontEndFolder : public testing::Test {
protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("rvt_embed_test_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "sub");
  }
  void TearDown() override { fs::remove_all(root_); }

  void write(const std::string &name, std::string_view content) {
    std::ofstream(root_ / name, std::ios::binary) << content;
  }
  auto collect(const std::vector<fs::path> &files) {
    return rvt::embed::collect_web_assets(root_, files);
  }

  fs::path root_;
};

TEST_F(FrontEndFolder, MakesOneSortedStreamPerFileAndDeduplicatedScriptHashes) {
  write("page.html", "<!doctype html><script src=\"./a.js\"></script>");
  write("a.js", "var a = 1;");
  write("same.js", "var a = 1;");
  write("sub/b.js", "var b = 2;");
  write("style.css", "body { color: black; }");
  const auto assets = collect({"sub/b.js", "style.css", "page.html", "same.js", "a.js"});
  ASSERT_TRUE(assets.has_value()) << assets.error();

  std::vector<std::string> keys;
  std::vector<shell::EmbeddedAsset> entries;
  for (const auto &file : assets->files) {
    keys.push_back(file.key);
    entries.push_back({file.key, file.brotli});
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"/a.js", "/page.html", "/same.js", "/style.css",
                                            "/sub/b.js"}));
  std::vector<std::string> expected_hashes{hash_source(bytes_of("var a = 1;")),
                                           hash_source(bytes_of("var b = 2;"))};
  std::ranges::sort(expected_hashes);
  EXPECT_EQ(assets->script_hashes, expected_hashes);
  EXPECT_EQ(assets->pages, std::vector<std::string>{"/page.html"});

  // What the generated table serves is what the folder holds.
  const shell::WebAssetTable table(entries, {}, {});
  for (const auto &[key, content] : {std::pair{"/a.js", "var a = 1;"},
                                     {"/sub/b.js", "var b = 2;"},
                                     {"/style.css", "body { color: black; }"}})
    EXPECT_EQ(table.get(key), bytes_of(content)) << key;
}

TEST_F(FrontEndFolder, ChangedScriptByteChangesItsHashSource) {
  write("a.js", "var a = 1;");
  const auto before = collect({"a.js"});
  write("a.js", "var a = 2;");
  const auto after = collect({"a.js"});
  ASSERT_TRUE(before && after);
  EXPECT_NE(before->script_hashes, after->script_hashes);
}

TEST_F(FrontEndFolder, RefusesPagesWithInlineCodeAndPathsOutsideTheFolder) {
  write("page.html", "<p>x</p>\n<script>alert(1)</script>");
  const auto inline_page = collect({"page.html"});
  ASSERT_FALSE(inline_page.has_value());
  EXPECT_NE(inline_page.error().find("/page.html: inline script element at line 2"),
            std::string::npos)
      << inline_page.error();
  EXPECT_FALSE(collect({"../outside.js"}).has_value());
  EXPECT_FALSE(collect({"missing.js"}).has_value());
}

TEST(BrotliCompress, MakesOneCompleteStream) {
  const std::vector<std::uint8_t> text(10000, 'a');
  const auto stream = rvt::embed::brotli_compress(text);
  ASSERT_TRUE(stream.has_value());
  EXPECT_LT(stream->size(), 100u);
  const shell::EmbeddedAsset asset{"/a", *stream};
  EXPECT_EQ(shell::WebAssetTable({&asset, 1}, {}, {}).get("/a"), text);
}

struct InlineCase {
  const char *html;
  const char *found; // nullptr: a clean page
};

const InlineCase inline_cases[] = {
    {"<!doctype html><html><head><link rel=\"stylesheet\" href=\"./a.css\"></head>"
     "<body><script src=\"./a.js\"></script></body></html>",
     nullptr},
    {"<script>alert(1)</script>", "inline script element at line 1"},
    {"<SCRIPT type=\"module\">x()</SCRIPT>", "inline script element at line 1"},
    {"<script src=a.js></script>\n<script></script>", "inline script element at line 2"},
    {"<style>p{}</style>", "style element at line 1"},
    {"<p\nstyle=\"color: red\">x</p>", "style attribute at line 2"},
    {"<button type=button onclick=\"go()\">", "event handler attribute \"onclick\" at line 1"},
    {"<img alt=\"a > b\" style=x>", "style attribute at line 1"},
    {"<img alt='<script>' src=x>", nullptr},
    {"<!-- <script>x()</script> <p style=x> -->", nullptr},
    {"<title><script>x()</script></title>", nullptr},
    {"<textarea><p style=x></textarea>", nullptr},
    {"<p>1 < 2 and <3</p>", nullptr},
    {"<script src=a.js>/* <style> */</script>", nullptr},
    {"<p data-style=\"x\" data-onclick=\"y\">", nullptr},
};

class InlineCodeTest : public testing::TestWithParam<InlineCase> {};

TEST_P(InlineCodeTest, FindsInlineScriptsAndStyles) {
  const auto &c = GetParam();
  const auto found = rvt::embed::find_inline_code(c.html);
  if (c.found == nullptr) {
    EXPECT_FALSE(found.has_value()) << c.html << ": " << found.value_or("");
  } else {
    EXPECT_EQ(found, std::optional<std::string>(c.found)) << c.html;
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, InlineCodeTest, testing::ValuesIn(inline_cases));

} // namespace
