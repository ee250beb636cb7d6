// The font configuration for the pages' families: what fontconfig makes of
// it, and how the environment carries it to the web processes and not to
// the programs the app opens.
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <unistd.h>

#include "glib_owned.hpp"
#include "page_fonts.hpp"

namespace {

using shell::gtk::exact_family_config;

constexpr std::array<std::string_view, 3> kListed{"Rvt Missing Family", "DejaVu Sans", "A & B <C>"};

std::string system_config() {
  FcChar8 *file = FcConfigFilename(nullptr);
  std::string name = reinterpret_cast<const char *>(file);
  FcStrFree(file);
  return name;
}

// A fontconfig configuration loaded from `text`, fonts included.
struct LoadedConfig {
  explicit LoadedConfig(const std::string &text) : config(FcConfigCreate()) {
    loaded = FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8 *>(text.c_str()),
                                            FcTrue) &&
             FcConfigBuildFonts(config);
  }
  ~LoadedConfig() { FcConfigDestroy(config); }
  LoadedConfig(const LoadedConfig &) = delete;
  LoadedConfig &operator=(const LoadedConfig &) = delete;

  // The family names of a pattern asking for `family` once substituted.
  int families_after_substitution(const char *family) const {
    FcPattern *pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family));
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    int count = 0;
    FcValue value;
    while (FcPatternGet(pattern, FC_FAMILY, count, &value) == FcResultMatch)
      ++count;
    FcPatternDestroy(pattern);
    return count;
  }

  std::string matched_family(const char *family) const {
    FcPattern *pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family));
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern *font = FcFontMatch(config, pattern, &result);
    FcChar8 *name = nullptr;
    std::string found = font && FcPatternGetString(font, FC_FAMILY, 0, &name) == FcResultMatch
                            ? reinterpret_cast<const char *>(name)
                            : "";
    if (font)
      FcPatternDestroy(font);
    FcPatternDestroy(pattern);
    return found;
  }

  FcConfig *config;
  bool loaded = false;
};

std::string include_only(const std::string &base) {
  return exact_family_config(base, std::span<const std::string_view>{});
}

TEST(PageFonts, ListedFamiliesAreLookedUpAloneAndEverythingElseAsBefore) {
  const LoadedConfig before(include_only(system_config()));
  const LoadedConfig after(exact_family_config(system_config(), kListed));
  ASSERT_TRUE(before.loaded);
  ASSERT_TRUE(after.loaded) << "the escaped family names keep the file well-formed";

  // The desktop's fallback list is long; a listed family keeps only itself.
  EXPECT_GT(before.families_after_substitution("Rvt Missing Family"), 10);
  EXPECT_EQ(after.families_after_substitution("Rvt Missing Family"), 1);
  EXPECT_EQ(after.families_after_substitution("A & B <C>"), 1);
  // Families the list does not name, generic ones above all, are untouched.
  for (const char *other : {"sans-serif", "monospace", "Rvt Other Missing Family"})
    EXPECT_EQ(after.families_after_substitution(other), before.families_after_substitution(other))
        << other;
  // An installed listed family is still found, and so are the others.
  EXPECT_EQ(after.matched_family("DejaVu Sans"), "DejaVu Sans");
  EXPECT_EQ(after.matched_family("sans-serif"), before.matched_family("sans-serif"));
}

class FontEnvironment : public testing::Test {
protected:
  void SetUp() override {
    folder_ =
        std::filesystem::temp_directory_path() / ("rvt_page_fonts_" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    desktop_ = system_config();
    base_ = folder_ / "base.conf";
    std::ofstream(base_) << include_only(desktop_);
  }
  void TearDown() override {
    g_unsetenv("FONTCONFIG_FILE");
    std::filesystem::remove_all(folder_);
  }

  std::string written() const {
    std::ifstream file(folder_ / "fonts" / "fonts.conf");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  std::filesystem::path folder_;
  std::string desktop_; // the configuration fontconfig loads when nothing points elsewhere
  std::filesystem::path base_;
};

// One case: the program's environment is changed once per process.
TEST_F(FontEnvironment, WebProcessesGetTheRulesAndOpenedProgramsTheOriginal) {
  g_setenv("FONTCONFIG_FILE", base_.c_str(), TRUE);
  const auto fonts_folder = (folder_ / "fonts").string();

  shell::gtk::match_page_fonts_exactly({}, fonts_folder);
  EXPECT_STREQ(g_getenv("FONTCONFIG_FILE"), base_.c_str()) << "no families, no change";

  shell::gtk::match_page_fonts_exactly(kListed, fonts_folder);
  const auto ours = (folder_ / "fonts" / "fonts.conf").string();
  EXPECT_EQ(g_getenv("FONTCONFIG_FILE"), ours);
  EXPECT_EQ(written(), exact_family_config(base_.string(), kListed))
      << "built on the configuration the program was started with";

  const shell::GObjectPtr<GAppLaunchContext> launch(g_app_launch_context_new());
  shell::gtk::restore_font_environment(launch.get());
  const shell::Owned<gchar *, g_strfreev> environment(
      g_app_launch_context_get_environment(launch.get()));
  EXPECT_STREQ(g_environ_getenv(environment.get(), "FONTCONFIG_FILE"), base_.c_str());

  // Started with its own file, the program builds on the desktop's
  // configuration rather than including itself.
  shell::gtk::match_page_fonts_exactly(kListed, fonts_folder);
  EXPECT_EQ(g_getenv("FONTCONFIG_FILE"), ours);
  EXPECT_EQ(written(), exact_family_config(desktop_, kListed));
}

} // namespace
