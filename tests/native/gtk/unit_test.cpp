// The GTK backend's and the HTTP plugin's parts that need no desktop.

#include <gtest/gtest.h>

#include "desktop_entry.hpp"
#include "request_config.hpp"
#include "web_context.hpp"
#include "window_registry.hpp"

namespace {

using shell::Json;

struct ExecCase {
  const char *program;
  std::vector<std::string> args;
  const char *exec;
};

TEST(DesktopEntry, ExecQuotesAndEscapesLikeTheDesktopEntryFormat) {
  const ExecCase cases[] = {
      {"/usr/bin/radio-velmora-tray", {}, "/usr/bin/radio-velmora-tray"},
      {"/opt/Radio Velmora/bin/tray", {}, "\"/opt/Radio Velmora/bin/tray\""},
      // Inside quotes ", `, $ and \ take a backslash; then every backslash
      // is doubled as a string value.
      {"/opt/a\"b`c$d\\e/tray", {}, "\"/opt/a\\\\\"b\\\\`c\\\\$d\\\\\\\\e/tray\""},
      {"/opt/100%/tray", {}, "/opt/100%%/tray"},
      {"/opt/semi;colon/tray", {}, "\"/opt/semi;colon/tray\""},
      {"/opt/new\nline/tray", {}, "\"/opt/new\\nline/tray\""},
      {"/usr/bin/tray", {"--flag", "two words", ""}, "/usr/bin/tray --flag \"two words\" \"\""},
  };
  for (const auto &[program, args, exec] : cases)
    EXPECT_EQ(shell::gtk::exec_value(program, args), exec) << program;
}

TEST(DesktopEntry, AutostartEntryRunsTheProgramWithoutArguments) {
  EXPECT_EQ(shell::gtk::autostart_entry("Radio Velmora Tray", "/usr/bin/radio-velmora-tray", {}),
            "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Radio Velmora Tray\n"
            "Exec=/usr/bin/radio-velmora-tray\nTerminal=false\nStartupNotify=false\n"
            "X-GNOME-Autostart-enabled=true\n");
  EXPECT_EQ(shell::gtk::escape_string_value(" lead\ttab\\"), "\\slead\\ttab\\\\");
}

TEST(AppScheme, OnlyTheApplicationsOwnOriginIsLocal) {
  using shell::gtk::WebContext;
  EXPECT_EQ(WebContext::page_url("index.html"), "app://localhost/index.html");
  EXPECT_EQ(WebContext::page_url("/hover.html"), "app://localhost/hover.html");
  const std::pair<const char *, bool> cases[] = {
      {"app://localhost/index.html", true},
      {"app://localhost/", true},
      {"app://localhost", false},
      {"app://localhost.evil/index.html", false},
      {"app://localhost:80/index.html", false},
      {"https://localhost/index.html", false},
      {"app://other/index.html", false},
      {"", false},
  };
  for (const auto &[uri, local] : cases)
    EXPECT_EQ(WebContext::is_local(uri), local) << uri;
}

shell::UrlScope test_scope() {
  return shell::UrlScope({*shell::UrlPattern::parse("https://stream.test:11608/*"),
                          *shell::UrlPattern::parse("https://site.test/wp-json/radio/*")});
}

TEST(HttpRequest, TheScopeDecidesBeforeAnythingElse) {
  const auto scope = test_scope();
  const std::pair<const char *, const char *> cases[] = {
      // URL as the page gives it, and what is requested ("" when refused).
      {"https://stream.test:11608/stats?sid=1&json=1",
       "https://stream.test:11608/stats?sid=1&json=1"},
      {"https://STREAM.test:11608/a/../stats", "https://stream.test:11608/stats"},
      {"https://site.test/wp-json/radio/v1/cover?q=a b",
       "https://site.test/wp-json/radio/v1/cover?q=a%20b"},
      {"https://stream.test/stats", ""},
      {"http://stream.test:11608/stats", ""},
      {"https://site.test/", ""},
      {"https://site.test/wp-json/radio/../../x", ""},
      {"https://stream.test:11608@evil.test/", ""},
      {"not a url", ""},
  };
  for (const auto &[url, requested] : cases) {
    SCOPED_TRACE(url);
    const auto request = shell::http::read_request(Json{{"url", url}}, scope);
    if (*requested) {
      ASSERT_TRUE(request) << request.error().message;
      EXPECT_EQ(request->url, requested);
      EXPECT_EQ(request->method, "GET");
    } else {
      ASSERT_FALSE(request);
      EXPECT_EQ(request.error().message,
                std::string("url not allowed on the configured scope: ") + url);
    }
  }
  // Without a scope nothing is allowed.
  EXPECT_FALSE(
      shell::http::read_request(Json{{"url", "https://stream.test:11608/"}}, std::nullopt));
}

TEST(HttpRequest, RejectsMalformedRequests) {
  const auto scope = test_scope();
  const char *url = "https://stream.test:11608/stats";
  const Json bad[] = {
      Json::array(),
      Json{{"url", 1}},
      Json{{"url", url}, {"method", "GET POST"}},
      Json{{"url", url}, {"method", 7}},
      Json{{"url", url}, {"headers", Json{{"a", "b"}}}},
      Json{{"url", url}, {"headers", Json::array({Json::array({"X-Bad\r\nInjected", "1"})})}},
      Json{{"url", url}, {"headers", Json::array({Json::array({"X-Ok", "a\r\nInjected: 1"})})}},
      Json{{"url", url}, {"headers", Json::array({Json::array({"X-Only-Name"})})}},
      Json{{"url", "https://user:secret@stream.test:11608/stats"}},
  };
  for (const auto &config : bad)
    EXPECT_FALSE(shell::http::read_request(config, scope)) << config.dump();

  const auto good = shell::http::read_request(
      Json{{"url", url},
           {"method", "HEAD"},
           {"headers",
            Json::array({Json::array({"X-Test", "yes"}), Json::array({"Accept", "*/*"})})}},
      scope);
  ASSERT_TRUE(good);
  EXPECT_EQ(good->method, "HEAD");
  EXPECT_EQ(good->headers, (std::vector<std::pair<std::string, std::string>>{{"X-Test", "yes"},
                                                                             {"Accept", "*/*"}}));
}

TEST(WindowRegistry, ObserversHearUntilTheirHandleGoes) {
  const auto registry = std::make_shared<shell::gtk::WindowRegistry>();
  int first = 0;
  int second = 0;
  auto first_handle = registry->observe([&] { ++first; });
  const auto second_handle = registry->observe([&] { ++second; });
  registry->focus_window_shown_or_hidden();
  first_handle.reset();
  registry->focus_window_shown_or_hidden();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);
}

TEST(WindowRegistry, AnObserverMayLeaveWhileItIsTold) {
  const auto registry = std::make_shared<shell::gtk::WindowRegistry>();
  int told = 0;
  std::shared_ptr<void> handle;
  handle = registry->observe([&] {
    ++told;
    handle.reset();
  });
  registry->focus_window_shown_or_hidden();
  registry->focus_window_shown_or_hidden();
  EXPECT_EQ(told, 1);
}

} // namespace
