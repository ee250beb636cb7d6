#include <gtest/gtest.h>

#include <stdexcept>

#include "headless_app.hpp"

namespace {

using shell::Json;
using shell_test::answer_of;
using shell_test::HeadlessApp;
using Answer = std::optional<std::pair<bool, Json>>;

class EchoPlugin final : public shell::Plugin {
public:
  [[nodiscard]] std::string_view name() const override { return "echo"; }
  shell::Result<void> initialize(shell::AppHandle &) override { return {}; }
  bool handle_command(const shell::AppHandle &, shell::Invocation &inv) override {
    if (inv.command != "plugin:echo|ping")
      return false;
    inv.reply.resolve("pong from " + inv.window_label);
    return true;
  }
};

bool app_commands(const shell::AppHandle &, shell::Invocation &inv) {
  if (inv.command == "get_config") {
    inv.reply.resolve(Json{{"appName", "Radio Velmora"}});
    return true;
  }
  if (inv.command == "count_bytes") {
    const auto *body = std::get_if<shell::Bytes>(&inv.payload);
    inv.reply.resolve(body ? Json(body->size()) : Json("json"));
    return true;
  }
  if (inv.command == "throws")
    throw std::runtime_error("handler failed");
  return false;
}

shell::Capabilities grant() {
  shell::Capabilities capabilities;
  for (const char *command :
       {"plugin:echo|ping", "plugin:ghost|x", "plugin:event|listen", "plugin:event|unlisten"})
    capabilities.commands[command] = {"main"};
  return capabilities;
}

class Routing : public testing::Test {
protected:
  void SetUp() override {
    fixture_.builder.plugin(std::make_unique<EchoPlugin>())
        .invoke_handler(app_commands)
        .setup([](shell::App &app) -> shell::Result<void> {
          for (const char *label : {"main", "other"})
            if (auto w = shell::WebviewWindowBuilder(app.handle(), label, "index.html").build(); !w)
              return std::unexpected(w.error());
          return {};
        });
    runner_ = fixture_.start({}, grant());
    ASSERT_TRUE(runner_);
  }

  Answer invoke(const std::string &label, const std::string &command, Json args = Json::object(),
                bool local = true) {
    return answer_of(fixture_.platform->invoke(label, command, std::move(args), local));
  }

  HeadlessApp fixture_;
  std::unique_ptr<shell::headless::AppRunner> runner_;
};

struct RouteCase {
  const char *name;
  const char *label;
  const char *command;
  Json args;
  bool local;
  bool ok;
  Json value;
};

class RoutingCases : public Routing, public testing::WithParamInterface<RouteCase> {};

TEST_P(RoutingCases, AnswersAsTheOwnerOfTheCommandDecides) {
  const RouteCase &c = GetParam();
  EXPECT_EQ(invoke(c.label, c.command, c.args, c.local), Answer({c.ok, c.value}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RoutingCases,
    testing::Values(
        RouteCase{
            "AppCommand", "main", "get_config", {}, true, true, {{"appName", "Radio Velmora"}}},
        RouteCase{"UnknownCommand", "main", "nope", {}, true, false, "Command nope not found"},
        RouteCase{"CommandInOtherCase",
                  "main",
                  "Get_config",
                  {},
                  true,
                  false,
                  "Command Get_config not found"},
        RouteCase{"CommandWithSpaces",
                  "other",
                  " get_config ",
                  {},
                  true,
                  false,
                  "Command  get_config  not found"},
        RouteCase{"AppCommandFromRemoteContent",
                  "main",
                  "get_config",
                  {},
                  false,
                  false,
                  "command get_config not allowed from remote content"},
        RouteCase{
            "GrantedPluginCommand", "main", "plugin:echo|ping", {}, true, true, "pong from main"},
        RouteCase{"PluginCommandOnAWindowWithoutTheGrant",
                  "other",
                  "plugin:echo|ping",
                  {},
                  true,
                  false,
                  "command plugin:echo|ping not allowed on window other"},
        RouteCase{"PluginCommandFromRemoteContent",
                  "main",
                  "plugin:echo|ping",
                  {},
                  false,
                  false,
                  "command plugin:echo|ping not allowed from remote content"},
        RouteCase{"UngrantedCommandOfAPlugin",
                  "main",
                  "plugin:echo|shout",
                  {},
                  true,
                  false,
                  "command plugin:echo|shout not allowed on window main"},
        RouteCase{"GrantedCommandWithoutPlugin",
                  "main",
                  "plugin:ghost|x",
                  {},
                  true,
                  false,
                  "Command plugin:ghost|x not found"},
        RouteCase{"UnlistenWithAValidName",
                  "main",
                  "plugin:event|unlisten",
                  {{"event", "metadata:update"}, {"eventId", 3}},
                  true,
                  true,
                  nullptr},
        RouteCase{"ListenWithAnInvalidName",
                  "main",
                  "plugin:event|listen",
                  {{"event", "metadata update"}, {"handler", 1}},
                  true,
                  false,
                  "invalid event name `metadata update`: only alphanumeric characters, `-`, "
                  "`/`, `:` and `_` are allowed"},
        RouteCase{"ListenWithoutAName",
                  "main",
                  "plugin:event|listen",
                  {{"handler", 1}},
                  true,
                  false,
                  "invalid args `event` for command `plugin:event|listen`: command "
                  "plugin:event|listen missing required key event"},
        RouteCase{"AThrowingHandler", "main", "throws", {}, true, false, "handler failed"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Routing, ListenAnswersADistinctIdPerListener) {
  const Json args = {{"event", "metadata:update"}, {"handler", 7}};
  const Answer first = invoke("main", "plugin:event|listen", args);
  const Answer second = invoke("main", "plugin:event|listen", args);
  ASSERT_TRUE(first && first->first && first->second.is_number_unsigned());
  ASSERT_TRUE(second && second->first && second->second.is_number_unsigned());
  EXPECT_NE(first->second, second->second);
}

TEST_F(Routing, ABytesBodyReachesTheHandlerAsBytes) {
  EXPECT_EQ(answer_of(fixture_.platform->invoke_bytes("main", "count_bytes", {0, 255, 7})),
            Answer({true, 3}));
  EXPECT_EQ(invoke("main", "count_bytes", {{"x", 1}}), Answer({true, "json"}));
}

TEST_F(Routing, AMalformedMessageIsRejected) {
  EXPECT_EQ(invoke("main", "count_bytes", {{std::string(shell::bytes_payload_key), {1, 256}}}),
            Answer({false, "invalid bytes payload"}));
}

TEST(Capabilities, AllowOnlyGrantedLabelsAndLocalContent) {
  shell::Capabilities capabilities;
  capabilities.commands["plugin:http|fetch"] = {"main", "hover"};
  EXPECT_TRUE(capabilities.allows("plugin:http|fetch", "hover", true));
  EXPECT_FALSE(capabilities.allows("plugin:http|fetch", "hover", false));
  EXPECT_FALSE(capabilities.allows("plugin:http|fetch", "Main", true));
  EXPECT_FALSE(capabilities.allows("plugin:http|fetch_send", "main", true));
}

} // namespace
