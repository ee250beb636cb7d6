// The HTTP plugin's URL scope of the compiled-in grant, decided the way the
// URL Pattern standard decides over URLs normalised by the WHATWG URL parser.
#include <gtest/gtest.h>

#include <string_view>

#include "app_context.hpp"
#include "station_settings.hpp"

namespace {

struct ScopeCase {
  const char *url;
  bool admitted;
  const char *why;
};

const ScopeCase scope_cases[] = {
    // The three endpoints.
    {"https://stream.radiovelmora.pl:11608/stats?sid=1&json=1", true, "statistics"},
    {"https://stream.radiovelmora.pl:11608/played?sid=1&type=json", true, "play history"},
    {"https://stream.radiovelmora.pl:11608", true, "an empty path is /"},
    {"https://widgets.radiovelmora.pl/widgets,customBox/index&custom=true&widget=player&radio=1"
     "&hash=b4e2a&informationjson=true&coverjson=true&serverinfojson=true&greetingsLivejson=true",
     true, "widget data"},
    {"https://widgets.radiovelmora.pl/any/path?any=query", true, "widget host, any path"},
    {"https://radiovelmora.pl/wp-json/radio-velmora/v1/cover?q=Artist%20-%20Title", true,
     "cover lookup"},
    {"https://radiovelmora.pl/wp-json/radio-velmora/", true, "the wildcard matches nothing"},
    {"https://radiovelmora.pl/wp-json/radio-velmora/v1/cover#top", true, "any fragment"},
    // Port, scheme and path of the patterns.
    {"https://stream.radiovelmora.pl/stats?sid=1&json=1", false, "stream host needs 11608"},
    {"https://stream.radiovelmora.pl:443/stats", false, "explicit default port is no port"},
    {"https://stream.radiovelmora.pl:8000/stats", false, "another port"},
    {"http://stream.radiovelmora.pl:11608/stats", false, "plain http"},
    {"wss://stream.radiovelmora.pl:11608/", false, "another scheme"},
    {"https://widgets.radiovelmora.pl:8443/", false, "widget host on another port"},
    {"https://widgets.radiovelmora.pl:11608/", false, "the stream port is the stream host's"},
    {"http://widgets.radiovelmora.pl/", false, "plain http"},
    {"https://radiovelmora.pl/", false, "site home page"},
    {"https://radiovelmora.pl/wp-json/other/v1", false, "another route"},
    {"https://radiovelmora.pl/wp-json/radio-velmora", false, "the prefix ends with /"},
    {"https://radiovelmora.pl/WP-JSON/radio-velmora/v1", false, "paths are case-sensitive"},
    {"https://radiovelmora.pl:11608/wp-json/radio-velmora/v1", false, "site on the stream port"},
    {"https://evil.example/wp-json/radio-velmora/v1", false, "another host"},
    // Userinfo: the host after the last "@" counts; credentials are not in the patterns.
    {"https://radiovelmora.pl@evil.example/wp-json/radio-velmora/v1/cover", false, "userinfo"},
    {"https://widgets.radiovelmora.pl:x@evil.example/", false, "userinfo with a colon"},
    {"https://a@radiovelmora.pl@evil.example/wp-json/radio-velmora/", false, "two @"},
    {"https://user:secret@radiovelmora.pl/wp-json/radio-velmora/v1", true, "credentials only"},
    // Host normalisation.
    {"https://RADIOVELMORA.PL/wp-json/radio-velmora/v1/cover", true, "upper-case host"},
    {"HTTPS://Widgets.RadioVelmora.PL/x", true, "upper-case scheme and host"},
    {"https://radiovelmora%2Epl/wp-json/radio-velmora/v1", true, "host percent-decoded"},
    {"https://radiovelmora.pl./wp-json/radio-velmora/v1/cover", false, "trailing dot kept"},
    {"https://widgets.radiovelmora.pl./", false, "trailing dot kept"},
    {"https://radiovelmora.pl.evil.example/wp-json/radio-velmora/", false, "suffix"},
    {"https://radiovelmora.pl%2Fwp-json/radio-velmora/v1", false, "decoded / in a host fails"},
    {"https://radio velmora.pl/wp-json/radio-velmora/v1", false, "space in a host fails"},
    {"https://radiovelmor\xd0\xb0.pl/wp-json/radio-velmora/v1", false, "look-alike letter"},
    {"https://[::1]:11608/stats", false, "IPv6 literal"},
    {"https://[::ffff:127.0.0.1]/", false, "IPv4-mapped IPv6 literal"},
    {"https://0x7f.1:11608/stats", false, "IPv4 in hex"},
    // Explicit ports.
    {"https://radiovelmora.pl:443/wp-json/radio-velmora/v1/cover", true, ":443 is the default"},
    {"https://widgets.radiovelmora.pl:0443/x", true, "leading zeros in a port"},
    {"https://stream.radiovelmora.pl:011608/stats", true, "leading zero, port 11608"},
    {"https://stream.radiovelmora.pl:99999/stats", false, "port out of range fails"},
    {"https://stream.radiovelmora.pl:11608x/stats", false, "non-digit port fails"},
    // Dot segments and percent-encoding in paths.
    {"https://radiovelmora.pl/wp-json/radio-velmora/../x", false, "dot-dot leaves the prefix"},
    {"https://radiovelmora.pl/wp-json/radio-velmora/%2e%2e/x", false, "encoded dot-dot too"},
    {"https://radiovelmora.pl/wp-json/radio-velmora/.%2E/x", false, "half-encoded dot-dot"},
    {"https://radiovelmora.pl/wp-json/radio-velmora%2F..", false, "%2F separates nothing"},
    {"https://radiovelmora.pl/wp-json/radio-velmora%2Fv1", false, "%2F is not /"},
    {"https://radiovelmora.pl/wp-json/%72adio-velmora/v1", false, "no decoding of letters"},
    {"https://radiovelmora.pl/wp-json/./radio-velmora/v1/cover", true, "single dot resolved"},
    {"https://radiovelmora.pl/x/../wp-json/radio-velmora/v1", true, "dot-dot back into it"},
    {"https://radiovelmora.pl/wp-json/radio-velmora/v1/%2e%2e%2fx", true, "no segment of dots"},
    // Backslashes are slashes in special URLs.
    {"https:\\\\radiovelmora.pl\\wp-json\\radio-velmora\\v1\\cover", true, "backslashes"},
    {"https://stream.radiovelmora.pl:11608\\stats", true, "backslash ends the authority"},
    {"https://widgets.radiovelmora.pl\\@evil.example/", true, "the host ends at the backslash"},
    {"https://evil.example\\@radiovelmora.pl/wp-json/radio-velmora/", false, "and here too"},
    {"https:radiovelmora.pl/wp-json/radio-velmora/v1", true, "missing slashes"},
    // Tabs and newlines anywhere are removed; C0 controls and spaces trimmed at both ends.
    {"https://radio\tvelmora.pl/wp-json/radio-velmora/v1/cover", true, "tab in the host"},
    {"https://radiovelmora.pl/wp-json/radio-\nvelmora/v1/cover", true, "newline in the path"},
    {"htt\r\nps://stream.radiovelmora.pl:116\t08/stats", true, "in the scheme and the port"},
    {" \x01https://widgets.radiovelmora.pl/x \n", true, "trimmed"},
    // Not URLs.
    {"", false, "empty"},
    {"stream.radiovelmora.pl:11608/stats", false, "no scheme"},
    {"https://", false, "no host"},
    {"https://:11608/", false, "empty host"},
    {"https://radiovelmora.pl@/wp-json/radio-velmora/", false, "empty host after userinfo"},
    {"/wp-json/radio-velmora/v1", false, "relative"},
    {"data:text/plain,https://widgets.radiovelmora.pl/", false, "data URL"},
};

class UrlScopeTest : public testing::TestWithParam<ScopeCase> {};

TEST_P(UrlScopeTest, DecidesLikeTheUrlPatternStandard) {
  namespace station = radio_velmora_tray::station;
  if (std::string_view(station::stream_host) != "stream.radiovelmora.pl" ||
      std::string_view(station::widget_host) != "widgets.radiovelmora.pl" ||
      std::string_view(station::site_host) != "radiovelmora.pl")
    GTEST_SKIP() << "the cases are written for the default station hosts";
  static const auto context =
      radio_velmora_tray::build_app_context(radio_velmora_tray::make_web_asset_table());
  ASSERT_TRUE(context.capabilities.http_scope.has_value());
  const auto &c = GetParam();
  EXPECT_EQ(context.capabilities.http_scope->allows(c.url), c.admitted)
      << c.url << " (" << c.why << ")";
}

INSTANTIATE_TEST_SUITE_P(Grant, UrlScopeTest, testing::ValuesIn(scope_cases));

} // namespace
