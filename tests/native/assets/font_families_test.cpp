// The font families that the build step finds in the stylesheets.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "embedded/make_web_asset_table.hpp"
#include "font_families.hpp"

namespace {

using rvt::embed::font_families_named;
using Families = std::vector<std::string>;

struct FamiliesCase {
  const char *what;
  const char *css;
  Families families;
};

TEST(FontFamilies, NamedByDeclarationsAndTheCustomPropertiesTheyUse) {
  const FamiliesCase cases[] = {
      {"quotes, generics left out",
       "body { font-family: -apple-system, \"SF Pro Text\", 'Segoe UI', Inter, system-ui, "
       "sans-serif; }",
       {"-apple-system", "SF Pro Text", "Segoe UI", "Inter"}},
      {"every value of a custom property, in order, once",
       ":root { --font-sans: Inter, ui-sans-serif, sans-serif; }\n"
       ":root[data-platform=\"darwin\"] { --font-sans: -apple-system, Inter; }\n"
       "p { font-family: var(--font-sans); }",
       {"Inter", "-apple-system"}},
      {"a custom property no font-family uses names nothing",
       ":root { --font-unused: Unused; --gap: 4px; } a { font-family: Used; }",
       {"Used"}},
      {"custom property names keep their case",
       ":root { --Font: Upper; --font: Lower; } a { font-family: var(--font); }",
       {"Lower"}},
      {"comments, !important and spaces inside unquoted names",
       "/* a { font-family: Commented; } */ a { font-family:  Foo   Bar !important }",
       {"Foo Bar"}},
      {"keywords and other properties name nothing",
       "a { font-family: inherit; font: inherit; color: red } b { font-family: SERIF }",
       {}},
      {"the last declaration of a block needs no semicolon",
       "@media (min-width: 1px) { a { font-family: Last } }",
       {"Last"}},
      {"two rules naming one family",
       "a { font-family: Inter } b { font-family: Inter, Other }",
       {"Inter", "Other"}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(font_families_named(c.css), c.families) << c.what;
}

TEST(FontFamilies, TheEmbeddedTableHoldsThePagesFamilies) {
  const auto table = radio_velmora_tray::make_web_asset_table();
  const Families families(table.font_families().begin(), table.font_families().end());
  // The stacks of src/styles.css, src/hover.css and src/notification.css.
  for (const char *family : {"-apple-system", "BlinkMacSystemFont", "SF Pro Text",
                             "Segoe UI Variable", "Segoe UI", "Inter"})
    EXPECT_NE(std::ranges::find(families, family), families.end()) << family;
  for (const char *generic : {"system-ui", "ui-sans-serif", "sans-serif"})
    EXPECT_EQ(std::ranges::find(families, generic), families.end()) << generic;
}

} // namespace
