/*
 * Tests the app's page commands end to end through the headless platform. Each case invokes a
 * command as a page would, then checks the answer, the stored state, the tray tooltip and menu
 * texts, the events delivered to pages and the URLs opened. Commands derives from StartedApp, so
 * every test begins with the app running under its real setup step. Table-driven suites cover
 * argument errors, whose texts are rebuilt by missing and wrong_type, and search queries with the
 * exact address or rejection each should produce.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_fixture.hpp"
#include "commands.hpp"
#include "station_settings.hpp"

namespace radio_velmora_tray {
namespace {

using shell::Json;
using testing_support::AppFixture;

class Commands : public testing_support::StartedApp {
protected:
  // Expects success and returns the value; a rejection is reported as a test failure, but its
  // value is still returned.
  Json answer_of(const std::string &command, Json args = Json::object(),
                 const std::string &label = "main") {
    auto [ok, value] = invoke(command, std::move(args), label);
    EXPECT_TRUE(ok) << command << " rejected with " << value.dump();
    return value;
  }
  // Always invokes from `main`. Expects a rejection carrying a string, and yields an empty string
  // when the value is not a string.
  [[nodiscard]] std::string rejection_of(const std::string &command, Json args = Json::object()) {
    auto [ok, value] = invoke(command, std::move(args));
    EXPECT_FALSE(ok) << command << " answered " << value.dump();
    EXPECT_TRUE(value.is_string()) << value.dump();
    return value.is_string() ? value.get<std::string>() : std::string{};
  }
};

TEST_F(Commands, GetConfigAnswersThePlayerConfig) {
  // The extra `ignored` key shows that arguments the command does not read are accepted.
  const Json config = answer_of("get_config", {{"ignored", 1}});
  EXPECT_EQ(config.dump(),
            Json({{"appName", "Radio Velmora"},
                  {"fallbackCover", "./assets/radio-velmora-logo.png"},
                  {"platform", "darwin"},
                  {"streamUrl", std::string("https://") + station::stream_host + ":11608/stream"}})
                .dump());
  // Comparing dumps checks the serialised form; the find also confirms that the answer starts with
  // `appName`.
  EXPECT_EQ(config.dump().find("{\"appName\""), 0u) << "keys in ascending order";
}

TEST_F(Commands, GetMetadataAnswersNullUntilTheFirstSetAndThenTheValueUnchanged) {
  EXPECT_EQ(answer_of("get_metadata"), nullptr);
  // The values are an object, a string, a number, an empty array and null; the last one brings
  // get_metadata back to null.
  const std::vector<Json> values = {Json{{"raw", "A - B"}, {"extra", {1, 2}}}, Json("text"),
                                    Json(42), Json::array(), nullptr};
  for (const auto &value : values) {
    EXPECT_EQ(answer_of("set_metadata", {{"metadata", value}}), nullptr);
    EXPECT_EQ(answer_of("get_metadata"), value);
  }
}

TEST_F(Commands, SetMetadataEmitsTheValueToEveryPage) {
  const Json value{{"displayLine", "A - B"}, {"raw", ""}, {"coverUrl", nullptr}};
  // Sent from the notification window, yet all three pages get the event, checked as the latest
  // one each received.
  EXPECT_EQ(answer_of("set_metadata", {{"metadata", value}}, "notification"), nullptr);
  for (const char *label : {"main", "hover", "notification"}) {
    const auto events = window(label).events;
    ASSERT_FALSE(events.empty()) << label;
    EXPECT_EQ(events.back().first, "metadata:update") << label;
    EXPECT_EQ(events.back().second, value) << label;
  }
}

TEST_F(Commands, SetPlayerStateStoresTheFlagAndRefreshesTooltipAndLabel) {
  // true appears twice to show that repeating a state is accepted and leaves the same texts.
  for (const bool playing : {true, true, false}) {
    EXPECT_EQ(answer_of("set_player_state", {{"isPlaying", playing}}), nullptr);
    EXPECT_EQ(state().is_playing.load(), playing);
    // The tooltip's last line reflects the playing state.
    EXPECT_TRUE(tooltip().ends_with(playing ? "\nGra" : "\nStop"));
    EXPECT_EQ(menu_text("toggle_play"), playing ? "Zatrzymaj" : "Odtwórz");
  }
}

struct ArgumentCase {
  std::string command;
  Json args;
  std::string rejection;
};

// Lets gtest name a failing case by its command and argument JSON.
void PrintTo(const ArgumentCase &c, std::ostream *out) {
  *out << c.command << " " << c.args.dump();
}

class ArgumentErrors : public Commands, public testing::WithParamInterface<ArgumentCase> {};

TEST_P(ArgumentErrors, AreRejectedWithTheFrameworksTextAndChangeNothing) {
  // Known state is set first. After the rejected call, the test checks that the metadata, the
  // playing flag, the tooltip, the menu label and the opened URLs have not changed.
  answer_of("set_metadata", {{"metadata", {{"raw", "Kept"}}}});
  answer_of("set_player_state", {{"isPlaying", true}});
  const std::string tooltip_before = tooltip();
  const auto &c = GetParam();
  EXPECT_EQ(rejection_of(c.command, c.args), c.rejection);
  EXPECT_EQ(answer_of("get_metadata"), Json({{"raw", "Kept"}}));
  EXPECT_TRUE(state().is_playing.load());
  EXPECT_EQ(tooltip(), tooltip_before);
  EXPECT_EQ(menu_text("toggle_play"), "Zatrzymaj");
  EXPECT_TRUE(platform->opened_urls().empty());
}

// For example, missing("metadata", "set_metadata") gives "invalid args `metadata` for command
// `set_metadata`: command set_metadata missing required key metadata".
std::string missing(const std::string &key, const std::string &command) {
  return "invalid args `" + key + "` for command `" + command + "`: command " + command +
         " missing required key " + key;
}

// `found` names the JSON type, with the value for scalars, as the table uses it: integer `1`,
// string "false", boolean `true`, null, sequence, map.
std::string wrong_type(const std::string &key, const std::string &command, const std::string &found,
                       const std::string &expected) {
  return "invalid args `" + key + "` for command `" + command + "`: invalid type: " + found +
         ", expected " + expected;
}

// An array payload gives the same missing-key text as an empty object. `nope` gets past `service`
// because only argument types are checked here, and the query type fails first.
INSTANTIATE_TEST_SUITE_P(
    Table, ArgumentErrors,
    testing::Values(
        ArgumentCase{"set_metadata", Json::object(), missing("metadata", "set_metadata")},
        ArgumentCase{"set_metadata", Json::array({1}), missing("metadata", "set_metadata")},
        ArgumentCase{
            "set_player_state", {{"playing", true}}, missing("isPlaying", "set_player_state")},
        ArgumentCase{"set_player_state",
                     {{"isPlaying", 1}},
                     wrong_type("isPlaying", "set_player_state", "integer `1`", "a boolean")},
        ArgumentCase{"set_player_state",
                     {{"isPlaying", "false"}},
                     wrong_type("isPlaying", "set_player_state", "string \"false\"", "a boolean")},
        ArgumentCase{"set_player_state",
                     {{"isPlaying", nullptr}},
                     wrong_type("isPlaying", "set_player_state", "null", "a boolean")},
        // `service` is read first, then `query`.
        ArgumentCase{"open_search", Json::object(), missing("service", "open_search")},
        ArgumentCase{"open_search", {{"query", 5}}, missing("service", "open_search")},
        ArgumentCase{"open_search",
                     {{"service", true}},
                     wrong_type("service", "open_search", "boolean `true`", "a string")},
        ArgumentCase{"open_search", {{"service", "youtube"}}, missing("query", "open_search")},
        ArgumentCase{"open_search",
                     {{"service", "nope"}, {"query", Json::array()}},
                     wrong_type("query", "open_search", "sequence", "a string")},
        ArgumentCase{"open_search",
                     {{"service", "youtube"}, {"query", {{"a", 1}}}},
                     wrong_type("query", "open_search", "map", "a string")}));

// A bytes payload cannot supply any key, so the rejection names the first key each command reads;
// for open_search that is `service`.
TEST_F(Commands, ABytesPayloadIsRejectedForEveryArgument) {
  struct Case {
    std::string command;
    std::string key;
  };
  for (const auto &c : {Case{"set_metadata", "metadata"}, Case{"set_player_state", "isPlaying"},
                        Case{"open_search", "service"}}) {
    auto reply = platform->invoke_bytes("main", c.command, {1, 2, 3});
    ASSERT_EQ(reply.wait_for(testing_support::deadline), std::future_status::ready);
    const auto [ok, value] = reply.get();
    EXPECT_FALSE(ok);
    EXPECT_EQ(value, "invalid args `" + c.key + "` for command `" + c.command + "`: command " +
                         c.command + " expected a value for key " + c.key +
                         " but the IPC call used a bytes payload");
  }
}

TEST_F(Commands, OtherNamesAreNotHandled) {
  // Names that differ only in case, leading or trailing space, a newline, a hyphen or an extra
  // letter are rejected, and so is the empty name. Afterwards no window is shown and no URL is
  // opened.
  for (const std::string name : {"Get_config", "GET_METADATA", " show_popup", "open_site ",
                                 "set_metadata\n", "", "open-search", "open_sitex"}) {
    EXPECT_EQ(rejection_of(name), "Command " + name + " not found");
  }
  EXPECT_FALSE(visible("main"));
  EXPECT_TRUE(platform->opened_urls().empty());
}

TEST_F(Commands, DispatchLeavesAnUnknownInvocationUntouched) {
  bool answered = false;
  // The reply callback records whether it ran, so the test can show that dispatch_command returns
  // false for an unknown name without answering.
  shell::Invocation inv{"get_configs", Json::object(), "main",
                        shell::Reply([&](bool, Json) { answered = true; })};
  EXPECT_FALSE(dispatch_command(app(), inv));
  EXPECT_FALSE(inv.reply.answered());
  EXPECT_FALSE(answered);
}

TEST_F(Commands, ShowPopupShowsTheMainWindowFocused) {
  // Invoked from another window with null arguments; the main window is shown and focused, and the
  // tray's window-toggle text switches.
  EXPECT_EQ(answer_of("show_popup", nullptr, "notification"), nullptr);
  const auto main = window("main");
  EXPECT_TRUE(main.visible);
  EXPECT_TRUE(main.focused);
  EXPECT_EQ(menu_text("toggle_window"), "Ukryj okno");
}

struct SearchCase {
  std::string service;
  std::string query;
  std::string address; // empty: rejected with `rejection`
  std::string rejection;
};

void PrintTo(const SearchCase &c, std::ostream *out) {
  *out << c.service << " " << shell::Json(c.query).dump();
}

class OpenSearch : public Commands, public testing::WithParamInterface<SearchCase> {};

TEST_P(OpenSearch, OpensTheSearchOrRejects) {
  const auto &c = GetParam();
  const auto [ok, value] = invoke("open_search", {{"service", c.service}, {"query", c.query}});
  // An empty expected address means the case must be rejected with nothing opened.
  if (c.address.empty()) {
    EXPECT_FALSE(ok);
    EXPECT_EQ(value, c.rejection);
    EXPECT_TRUE(platform->opened_urls().empty());
  } else {
    EXPECT_TRUE(ok) << value.dump();
    EXPECT_EQ(value, nullptr);
    EXPECT_EQ(platform->opened_urls(), std::vector<std::string>{c.address});
  }
}

std::string repeated(const std::string &piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i)
    out += piece;
  return out;
}

// `video` addresses take the query after search_query=, encoding spaces as `+`. `music` addresses
// append it as a path segment after /search, encoding spaces as `%20`. Both encode `/` as `%2F`.
const std::string video = std::string("https://") + station::video_host + "/results?search_query=";
const std::string music = std::string("https://") + station::music_host + "/search";

// Trimming removes U+3000, U+00A0 and ASCII white space, while U+2003 inside the text is kept and
// percent-encoded. `.` and ` .. ` open the bare music search address with no segment. The limit
// counts code points: 200 copies of U+1F3B5 are 800 bytes and still pass.
INSTANTIATE_TEST_SUITE_P(
    Table, OpenSearch,
    testing::Values(
        SearchCase{"youtube", "Black/White - Part 2", video + "Black%2FWhite+-+Part+2", ""},
        SearchCase{"spotify", "Black/White - Part 2", music + "/Black%2FWhite%20-%20Part%202", ""},
        // Surrounding white space goes, inner white space stays.
        SearchCase{"youtube", "\u3000 A  B\t\n", video + "A++B", ""},
        SearchCase{"spotify", "\u00A0A\u2003B ", music + "/A%E2%80%83B", ""},
        SearchCase{"spotify", ".", music, ""}, SearchCase{"spotify", " .. ", music, ""},
        // 200 code points pass and 201 fail, whatever their size in bytes.
        SearchCase{"youtube", repeated("a", 200), video + repeated("a", 200), ""},
        SearchCase{"spotify", repeated("\U0001F3B5", 200),
                   music + "/" + repeated("%F0%9F%8E%B5", 200), ""},
        SearchCase{"youtube", repeated("a", 201), "", "invalid query"},
        SearchCase{"spotify", repeated("\U0001F3B5", 201), "", "invalid query"},
        SearchCase{"youtube", " " + repeated("b", 200) + " ", video + repeated("b", 200), ""},
        SearchCase{"youtube", "", "", "invalid query"},
        SearchCase{"spotify", " \t\r\n\u2028\u3000", "", "invalid query"},
        // The query is checked before the service.
        SearchCase{"YouTube", "", "", "invalid query"},
        SearchCase{"YouTube", "x", "", "unknown service"},
        SearchCase{" youtube", "x", "", "unknown service"},
        SearchCase{"", "x", "", "unknown service"}));

TEST_F(Commands, OpenSearchPassesTheOpenersFailureOn) {
  // Only the failure is checked, as a non-empty string, not its exact text.
  platform->faults().fail_open_url = true;
  const auto [ok, value] = invoke("open_search", {{"service", "youtube"}, {"query", "x"}});
  EXPECT_FALSE(ok);
  ASSERT_TRUE(value.is_string());
  EXPECT_FALSE(value.get<std::string>().empty());
}

TEST_F(Commands, OpenSiteHidesThePopupFirstAndOpensTheStationSite) {
  // Runs twice. The popup is hidden before the opener is tried, so it ends hidden even when
  // opening fails.
  for (const bool opener_fails : {false, true}) {
    open_popup();
    platform->faults().fail_open_url = opener_fails;
    const auto [ok, value] = invoke("open_site");
    EXPECT_EQ(ok, !opener_fails);
    EXPECT_FALSE(visible("main"));
    EXPECT_EQ(menu_text("toggle_window"), "Pokaż okno");
    if (opener_fails) {
      EXPECT_TRUE(value.is_string() && !value.get<std::string>().empty()) << value.dump();
    }
  }
  // The failing round records nothing, so only one address is listed: the site root.
  EXPECT_EQ(platform->opened_urls(),
            std::vector<std::string>{std::string("https://") + station::site_host + "/"});
}

} // namespace
} // namespace radio_velmora_tray
