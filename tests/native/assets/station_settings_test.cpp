// The station settings compiled into the native side (CMake cache variables)
// and the constants that the page scripts in src/ spell out must agree.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "station_settings.hpp"
#include "test_files.hpp"

namespace {

namespace station = radio_velmora_tray::station;

const std::map<std::string, std::string> settings = {
    {"STREAM_HOST", station::stream_host},
    {"STREAM_PORT", std::to_string(station::stream_port)},
    {"WIDGET_HOST", station::widget_host},
    {"SITE_HOST", station::site_host},
    {"PROVIDER_RADIO", station::widget_radio},
    {"PROVIDER_HASH", station::widget_hash},
};

// Which scripts must define which settings.
const std::map<std::string, std::set<std::string>> required = {
    {"metadata.js",
     {"STREAM_HOST", "STREAM_PORT", "WIDGET_HOST", "SITE_HOST", "PROVIDER_RADIO", "PROVIDER_HASH"}},
    {"features.js", {"STREAM_HOST", "STREAM_PORT"}},
};

// `const NAME = "text";` or `const NAME = 123;` of the setting names.
std::map<std::string, std::string> setting_constants(const std::string &script) {
  static const std::regex constant(
      R"re(\bconst (STREAM_HOST|STREAM_PORT|WIDGET_HOST|SITE_HOST|PROVIDER_RADIO|PROVIDER_HASH)\s*=\s*(?:"([^"]*)"|'([^']*)'|([0-9]+))\s*;)re");
  std::map<std::string, std::string> found;
  for (std::sregex_iterator it(script.begin(), script.end(), constant), end; it != end; ++it)
    found[(*it)[1]] = (*it)[2].matched ? (*it)[2] : (*it)[3].matched ? (*it)[3] : (*it)[4];
  return found;
}

TEST(StationSettings, ScriptsSpellTheSameValues) {
  std::size_t checked = 0;
  for (const auto &file : rvt_test::files_below(rvt_test::source_dir / "src")) {
    if (!file.ends_with(".js"))
      continue;
    const auto constants =
        setting_constants(rvt_test::read_text(rvt_test::source_dir / "src" / file));
    for (const auto &[name, value] : constants) {
      EXPECT_EQ(value, settings.at(name)) << file << ": " << name;
      ++checked;
    }
    if (const auto needed = required.find(file); needed != required.end()) {
      for (const auto &name : needed->second)
        EXPECT_TRUE(constants.contains(name)) << file << " defines no " << name;
    }
  }
  if (checked == 0)
    GTEST_SKIP() << "no script in src/ spells a station setting yet";
}

} // namespace
