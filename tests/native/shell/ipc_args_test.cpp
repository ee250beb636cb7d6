/*
 * Tests the IPC argument readers arg_value, arg_bool and arg_string, the describe_json text used
 * in their type errors, and Reply's first-answer-wins rule. Each rejection case builds an
 * Invocation with a payload, reads one key and compares the whole error message. Every message
 * starts "invalid args `key` for command `cmd`: " and is followed by a missing-key, wrong-type or
 * bytes-payload reason.
 */
#include <gtest/gtest.h>

#include "shell/ipc.hpp"

namespace {

using shell::Json;

// The invocation comes from window "main", and its Reply ignores answers because the readers never
// reply.
shell::Invocation invocation(std::string command, std::variant<Json, shell::Bytes> payload) {
  return shell::Invocation{std::move(command), std::move(payload), "main",
                           shell::Reply([](bool, Json) {})};
}

// Selects the reader that rejection calls: arg_value, arg_bool or arg_string.
enum class Read { Value, Bool, String };

struct RejectCase {
  const char *name;
  const char *command;
  std::variant<Json, shell::Bytes> payload;
  const char *key;
  Read read;
  const char *text;
};

// Returns nullopt when the read succeeds, otherwise the error message.
std::optional<std::string> rejection(const RejectCase &c) {
  const auto inv = invocation(c.command, c.payload);
  switch (c.read) {
  case Read::Value:
    if (auto v = shell::arg_value(inv, c.key); !v)
      return v.error().message;
    break;
  case Read::Bool:
    if (auto v = shell::arg_bool(inv, c.key); !v)
      return v.error().message;
    break;
  case Read::String:
    if (auto v = shell::arg_string(inv, c.key); !v)
      return v.error().message;
    break;
  }
  return std::nullopt;
}

class ArgumentRejection : public testing::TestWithParam<RejectCase> {};

TEST_P(ArgumentRejection, UsesTheFrameworkText) {
  // A read that succeeds yields nullopt, which never equals the expected text, so the case fails.
  EXPECT_EQ(rejection(GetParam()), std::optional<std::string>(GetParam().text));
}

// Key lookup is case-sensitive. Non-object and null args both count as a missing key. A wrong type
// is named by describe_json, and a bytes payload has a message of its own.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArgumentRejection,
    testing::Values(
        RejectCase{"MissingKey", "set_player_state", Json::object(), "isPlaying", Read::Bool,
                   "invalid args `isPlaying` for command `set_player_state`: command "
                   "set_player_state missing required key isPlaying"},
        RejectCase{"KeyOfOtherCase", "set_player_state", Json{{"isplaying", true}}, "isPlaying",
                   Read::Bool,
                   "invalid args `isPlaying` for command `set_player_state`: command "
                   "set_player_state missing required key isPlaying"},
        RejectCase{"ArgsNotAnObject", "set_metadata", Json::array({1}), "metadata", Read::Value,
                   "invalid args `metadata` for command `set_metadata`: command set_metadata "
                   "missing required key metadata"},
        RejectCase{"ArgsNull", "set_metadata", Json(), "metadata", Read::Value,
                   "invalid args `metadata` for command `set_metadata`: command set_metadata "
                   "missing required key metadata"},
        RejectCase{"Integer", "set_player_state", Json{{"isPlaying", 1}}, "isPlaying", Read::Bool,
                   "invalid args `isPlaying` for command `set_player_state`: invalid type: "
                   "integer `1`, expected a boolean"},
        RejectCase{"NegativeInteger", "set_player_state", Json{{"isPlaying", -2}}, "isPlaying",
                   Read::Bool,
                   "invalid args `isPlaying` for command `set_player_state`: invalid type: "
                   "integer `-2`, expected a boolean"},
        RejectCase{"Float", "set_player_state", Json{{"isPlaying", 1.5}}, "isPlaying", Read::Bool,
                   "invalid args `isPlaying` for command `set_player_state`: invalid type: "
                   "floating point `1.5`, expected a boolean"},
        RejectCase{"StringForBool", "set_player_state", Json{{"isPlaying", "true"}}, "isPlaying",
                   Read::Bool,
                   "invalid args `isPlaying` for command `set_player_state`: invalid type: "
                   "string \"true\", expected a boolean"},
        RejectCase{"NullForBool", "set_player_state", Json{{"isPlaying", nullptr}}, "isPlaying",
                   Read::Bool,
                   "invalid args `isPlaying` for command `set_player_state`: invalid type: "
                   "null, expected a boolean"},
        RejectCase{"BoolForString", "open_search", Json{{"service", false}}, "service",
                   Read::String,
                   "invalid args `service` for command `open_search`: invalid type: boolean "
                   "`false`, expected a string"},
        RejectCase{"ArrayForString", "open_search", Json{{"query", Json::array()}}, "query",
                   Read::String,
                   "invalid args `query` for command `open_search`: invalid type: sequence, "
                   "expected a string"},
        RejectCase{"ObjectForString", "open_search", Json{{"query", Json::object()}}, "query",
                   Read::String,
                   "invalid args `query` for command `open_search`: invalid type: map, "
                   "expected a string"},
        RejectCase{"BytesPayload", "set_metadata", shell::Bytes{1, 2, 3}, "metadata", Read::Value,
                   "invalid args `metadata` for command `set_metadata`: command set_metadata "
                   "expected a value for key metadata but the IPC call used a bytes payload"}),
    [](const auto &info) { return std::string(info.param.name); });

// Extra keys are ignored and an empty string is accepted. arg_value returns a JSON null as a value
// instead of reporting the key missing.
TEST(ArgumentReading, AcceptsTheWantedTypesAndAnyValueForArgValue) {
  const auto inv = invocation(
      "any", Json{{"isPlaying", false}, {"query", ""}, {"metadata", nullptr}, {"extra", 1}});
  EXPECT_EQ(shell::arg_bool(inv, "isPlaying"), false);
  EXPECT_EQ(shell::arg_string(inv, "query"), "");
  EXPECT_EQ(shell::arg_value(inv, "metadata"), Json());
}

struct DescribeCase {
  Json value;
  const char *text;
};

class JsonDescription : public testing::TestWithParam<DescribeCase> {};

TEST_P(JsonDescription, NamesTheValueLikeTheJsonReader) {
  EXPECT_EQ(shell::describe_json(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonDescription,
    testing::Values(DescribeCase{true, "boolean `true`"},
                    DescribeCase{18446744073709551615ULL, "integer `18446744073709551615`"},
                    DescribeCase{2.0, "floating point `2.0`"},
                    DescribeCase{"say \"hi\"\n", R"(string "say \"hi\"\n")"},
                    DescribeCase{"tab\there\x01", R"(string "tab\there\u{1}")"},
                    DescribeCase{"zażółć", "string \"zażółć\""},
                    DescribeCase{Json::array({1, 2}), "sequence"},
                    DescribeCase{Json{{"a", 1}}, "map"}, DescribeCase{Json(), "null"}));

TEST(Reply, TheFirstAnswerWinsAcrossCopies) {
  std::vector<std::pair<bool, Json>> answers;
  const shell::Reply reply(
      [&](bool ok, Json value) { answers.emplace_back(ok, std::move(value)); });
  // Copies share one answered state. The copy's first reject is delivered, the later resolve and
  // reject are dropped, and answered() is true through the original too.
  const shell::Reply copy = reply;
  EXPECT_FALSE(reply.answered());
  copy.reject("first");
  reply.resolve(1);
  copy.reject("third");
  EXPECT_TRUE(reply.answered());
  ASSERT_EQ(answers.size(), 1U);
  EXPECT_EQ(answers[0], (std::pair<bool, Json>{false, "first"}));
}

} // namespace
