// The embedded front end: the generated table over src/, lookups, content
// types and the served policy.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

#include "app_context.hpp"
#include "station_settings.hpp"
#include "test_files.hpp"
#include "web_assets.hpp"

namespace {

const auto frontend = rvt_test::source_dir / "src";

// A file of src/ as it is served: the scripts with the compiled-in settings.
std::vector<std::uint8_t> served_bytes(const std::string &file) {
  namespace station = radio_velmora_tray::station;
  const rvt::embed::Settings settings{
      {"RVT_STREAM_HOST", station::stream_host},
      {"RVT_STREAM_PORT", std::to_string(station::stream_port)},
      {"RVT_WIDGET_HOST", station::widget_host},
      {"RVT_SITE_HOST", station::site_host},
      {"RVT_WIDGET_RADIO", station::widget_radio},
      {"RVT_WIDGET_HASH", station::widget_hash},
  };
  auto bytes = rvt_test::read_bytes(frontend / file);
  if (!file.ends_with(".js"))
    return bytes;
  const auto script =
      rvt::embed::substitute_settings(std::string(bytes.begin(), bytes.end()), settings);
  EXPECT_TRUE(script.has_value()) << file << ": " << script.error();
  return script ? std::vector<std::uint8_t>(script->begin(), script->end()) : bytes;
}

TEST(EmbeddedFrontEnd, HoldsEveryFileBelowSrcAndEachRoundTrips) {
  const auto table = radio_velmora_tray::make_web_asset_table();
  std::vector<std::string> keys;
  for (const auto key : table.keys())
    keys.emplace_back(key);
  std::vector<std::string> expected;
  for (const auto &file : rvt_test::files_below(frontend))
    expected.push_back("/" + file);
  ASSERT_EQ(keys, expected);
  for (const auto &key : keys) {
    const auto bytes = table.get(key);
    ASSERT_TRUE(bytes.has_value()) << key;
    EXPECT_EQ(*bytes, served_bytes(key.substr(1))) << key;
  }
}

TEST(EmbeddedFrontEnd, ScriptHashesAreTheSortedHashesOfEveryScript) {
  const auto table = radio_velmora_tray::make_web_asset_table();
  std::set<std::string> expected;
  for (const auto &file : rvt_test::files_below(frontend))
    if (file.ends_with(".js"))
      expected.insert(rvt::embed::hash_source(served_bytes(file)));
  const auto hashes = table.script_hashes();
  EXPECT_TRUE(std::ranges::is_sorted(hashes));
  EXPECT_EQ(std::set<std::string>(hashes.begin(), hashes.end()), expected);
  EXPECT_EQ(hashes.size(), expected.size()) << "no duplicates";
  for (const auto hash : hashes) {
    EXPECT_EQ(hash.size(), 53u) << hash;
    EXPECT_TRUE(hash.starts_with("'sha256-") && hash.ends_with("='")) << hash;
  }
}

TEST(EmbeddedFrontEnd, EveryPageIsServedWithTheScriptHashesOnly) {
  const auto table = radio_velmora_tray::make_web_asset_table();
  const auto scripts = table.script_hashes();
  for (const auto &file : rvt_test::files_below(frontend)) {
    if (file.ends_with(".html")) {
      EXPECT_TRUE(std::ranges::equal(table.csp_hashes("/" + file), scripts)) << file;
    }
  }
}

TEST(EmbeddedFrontEnd, ServedPolicyOfAPage) {
  const auto context =
      radio_velmora_tray::build_app_context(radio_velmora_tray::make_web_asset_table());
  const auto hashes = context.assets.csp_hashes("/index.html");
  std::string sources;
  for (const auto hash : hashes)
    sources += " " + std::string(hash);
  EXPECT_EQ(shell::policy_with_hashes(context.content_security_policy, hashes),
            "default-src 'self'; img-src 'self' https: data:; media-src https:; script-src 'self'" +
                sources + "; style-src 'self'; connect-src app:");
}

TEST(EmbeddedFrontEnd, UnknownKeysGiveNothing) {
  const auto table = radio_velmora_tray::make_web_asset_table();
  for (const char *key : {"", "/", "index.html", "/INDEX.HTML", "/index.html/", "/missing.js",
                          "/assets", "/../src/index.html"})
    EXPECT_FALSE(table.get(key).has_value()) << key;
}

// A table over hand-made streams.
struct SmallTable {
  std::vector<std::uint8_t> good = *rvt::embed::brotli_compress(
      std::vector<std::uint8_t>{'h', 'e', 'l', 'l', 'o', ' ', 'h', 'e', 'l', 'l', 'o'});
  std::vector<std::uint8_t> truncated{good.begin(), good.end() - 1};
  std::vector<std::uint8_t> trailing = [&] {
    auto bytes = good;
    bytes.push_back(0);
    return bytes;
  }();
  std::vector<std::uint8_t> garbage{0xff, 0xff, 0xff, 0xff, 0x00, 0x12};
  std::vector<std::uint8_t> empty = *rvt::embed::brotli_compress({});
  std::array<shell::EmbeddedAsset, 6> assets{{
      {"/empty.txt", empty},
      {"/garbage.bin", garbage},
      {"/good.txt", good},
      {"/nothing.bin", {}},
      {"/trailing.bin", trailing},
      {"/truncated.bin", truncated},
  }};
  std::array<std::string_view, 1> scripts{"'sha256-x'"};
  std::array<std::string_view, 1> inline_sources{"'sha256-inline'"};
  std::array<shell::PageHashes, 1> pages{{{"/good.txt", inline_sources}}};
  shell::WebAssetTable table{assets, scripts, pages};
};

TEST(WebAssetTable, CorruptStreamsGiveNothing) {
  const SmallTable small;
  const auto hello = small.table.get("/good.txt");
  ASSERT_TRUE(hello.has_value());
  EXPECT_EQ(std::string(hello->begin(), hello->end()), "hello hello");
  EXPECT_EQ(small.table.get("/empty.txt"), std::vector<std::uint8_t>{});
  for (const char *key : {"/garbage.bin", "/nothing.bin", "/trailing.bin", "/truncated.bin"})
    EXPECT_FALSE(small.table.get(key).has_value()) << key;
}

TEST(WebAssetTable, PageHashesFollowTheScriptHashes) {
  const SmallTable small;
  EXPECT_EQ(small.table.csp_hashes("/good.txt"),
            (std::vector<std::string_view>{"'sha256-x'", "'sha256-inline'"}));
  EXPECT_EQ(small.table.csp_hashes("/other.html"), (std::vector<std::string_view>{"'sha256-x'"}));
}

TEST(PolicyWithHashes, AddsToScriptSrcOnly) {
  const std::array<std::string_view, 2> hashes{"'sha256-a'", "'sha256-b'"};
  struct Case {
    const char *policy;
    const char *served;
  };
  for (const auto &[policy, served] : {
           Case{"script-src 'self'", "script-src 'self' 'sha256-a' 'sha256-b'"},
           Case{"default-src 'self'; script-src 'self' ; style-src 'self'",
                "default-src 'self'; script-src 'self' 'sha256-a' 'sha256-b' ; style-src 'self'"},
           Case{"Script-Src 'self'", "Script-Src 'self' 'sha256-a' 'sha256-b'"},
           Case{"script-src-elem 'self'; default-src 'self'",
                "script-src-elem 'self'; default-src 'self'"},
           Case{"default-src 'self'", "default-src 'self'"},
           Case{"", ""},
       })
    EXPECT_EQ(shell::policy_with_hashes(policy, hashes), served) << policy;
  EXPECT_EQ(shell::policy_with_hashes("script-src 'self'", {}), "script-src 'self'");
}

TEST(MimeType, ByExtension) {
  struct Case {
    const char *key;
    const char *type;
  };
  for (const auto &[key, type] : {
           Case{"/index.html", "text/html"},
           Case{"/bridge.js", "text/javascript"},
           Case{"/styles.css", "text/css"},
           Case{"/assets/radio-velmora-logo.png", "image/png"},
           Case{"/LOGO.PNG", "image/png"},
           Case{"/notes.txt", "application/octet-stream"},
           Case{"/html", "application/octet-stream"},
           Case{"/a.html/b", "application/octet-stream"},
           Case{"", "application/octet-stream"},
       })
    EXPECT_EQ(shell::mime_type_for(key), type) << key;
}

} // namespace
