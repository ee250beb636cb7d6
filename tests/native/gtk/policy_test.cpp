// The pages' content security policy, sent by the app scheme with every
// page and enforced by the web view.

#include <gtest/gtest.h>

#include "support/gtk_app.hpp"
#include "support/test_site.hpp"

namespace gtk_test {
namespace {

TEST(Policy, BlocksInlineScriptsStyleAttributesAndThePagesOwnFetch) {
  const TestSite site(pages_folder());
  PageReports reports;
  GtkTestApp test_app(site.context());
  test_app.setup = [](shell::App &app) -> shell::Result<void> {
    auto window = build_test_window(app.handle(), "main", "policy.html", 200, 120, true);
    if (!window)
      return std::unexpected(window.error());
    return {};
  };
  run_gtk_app(std::move(test_app), reports, [&](const shell::AppHandle &) {
    // The page's own script sends one report of kind `policy` with what it observed.
    const auto result = reports.wait_for_kind("main", "policy");
    ASSERT_TRUE(result) << "the page's own script never reported";
    // Under the policy, the inline script never ran, the red style attribute was not applied, and
    // the page's fetch failed with a `TypeError`.
    EXPECT_FALSE(result->at("inlineScriptRan").get<bool>());
    EXPECT_NE(result->at("styledColor"), "rgb(255, 0, 0)");
    EXPECT_EQ(result->at("ownFetch"), "TypeError");
    const auto &violations = result->at("violations");
    // Each expected directive must appear among the violations the page collected.
    for (const char *directive : {"script-src-elem", "style-src-attr", "connect-src"})
      EXPECT_NE(std::ranges::find(violations, directive), violations.end())
          << directive << " not among " << violations.dump();
  });
}

} // namespace
} // namespace gtk_test
