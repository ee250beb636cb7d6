/*
 * Fuzzes the app's page commands with random JSON from a seeded generator, stopping at a time
 * budget or a call count, whichever comes first. Each answer must be either a failure carrying a
 * string or, for commands other than the two getters, a success whose value is null. The tooltip
 * must never pass 120 code points. The seed goes into every failure message so a run can be
 * repeated, and at the end the app must still answer a fixed config, set and get sequence
 * correctly.
 */
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <random>
#include <string>

#include "app_fixture.hpp"
#include "utf8_text.hpp"

namespace radio_velmora_tray {
namespace {

using shell::Json;
using testing_support::AppFixture;
using namespace std::chrono_literals;

constexpr auto time_budget = 5s;
constexpr int max_invocations = 3000;

// Random JSON values that pages could send, biased toward the shapes the
// commands look at.
class JsonGenerator {
public:
  explicit JsonGenerator(std::uint32_t seed) : random_(seed) {}

  Json value(int depth = 0) {
    // Past depth 2 only cases 0 to 5 can be picked, so arrays and objects stop nesting and the
    // recursion ends.
    switch (pick(depth > 2 ? 6 : 8)) {
    case 0:
      return nullptr;
    case 1:
      return pick(2) == 1;
    case 2:
      // The engine yields 0 to 2^32 − 1; subtracting 2^31 spreads values over the whole signed
      // 32-bit range.
      return static_cast<std::int64_t>(random_()) - (1LL << 31);
    case 3:
      return std::uniform_real_distribution<double>(-1e9, 1e9)(random_);
    case 4:
    case 5:
      return text();
    case 6: {
      Json array = Json::array();
      for (int i = pick(4); i > 0; --i)
        array.push_back(value(depth + 1));
      return array;
    }
    default:
      return object(depth + 1);
    }
  }

  Json object(int depth = 0) {
    static constexpr std::array keys = {"metadata", "isPlaying",   "service", "query",
                                        "raw",      "displayLine", "bitrate", "x"};
    Json object = Json::object();
    // pick(5) gives 0 to 4 members, and a repeated key overwrites the earlier one, so an object
    // can end up with fewer.
    for (int i = pick(5); i > 0; --i)
      object[keys[pick(keys.size())]] = value(depth);
    return object;
  }

  std::string text() {
    static constexpr std::array pieces = {"youtube", "spotify", "a", " ",      ".",  "..",
                                          "%",       "/",       "ż", "\u3000", "\t", "\U0001F3B5",
                                          "\"",      "&",       "?", "#",      ""};
    std::string out;
    // Half the strings use at most 3 pieces, the rest up to 259, long enough to go past the
    // tooltip's 120 code points.
    for (int i = pick(pick(2) == 0 ? 4 : 260); i > 0; --i)
      out += pieces[pick(pieces.size())];
    return out;
  }

  std::size_t pick(std::size_t n) {
    // n must be at least 1, since the range is 0 to n − 1.
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
  }

private:
  std::mt19937 random_;
};

using Fuzz = testing_support::StartedApp;

TEST_F(Fuzz, RandomArgumentsAlwaysGetOneAnswerAndNeverBreakTheApp) {
  static constexpr std::array commands = {"get_config", "get_metadata",     "set_metadata",
                                          "show_popup", "set_player_state", "open_search",
                                          "open_site",  "no_such_command"};
  const std::uint32_t seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  JsonGenerator generate(seed);
  const auto end = std::chrono::steady_clock::now() + time_budget;
  for (int i = 0; i < max_invocations && std::chrono::steady_clock::now() < end; ++i) {
    const std::string command = commands[generate.pick(commands.size())];
    // One call in six sends a value of any type instead of an object.
    const Json args = generate.pick(6) == 0 ? generate.value() : generate.object();
    const auto [ok, value] = invoke(command, args);
    if (!ok) {
      ASSERT_TRUE(value.is_string()) << command << " " << args.dump() << " -> " << value.dump();
    } else if (command != "get_config" && command != "get_metadata") {
      ASSERT_EQ(value, nullptr) << command << " " << args.dump();
    }
    ASSERT_LE(count_code_points(tooltip()), 120u);
    // Every 64th call moves the clock 5 s.
    if (i % 64 == 63)
      clock->advance(5s); // let the pending hides run out
  }
  // Still answering, with its state whole.
  EXPECT_EQ(invoke("get_config").second["appName"], "Radio Velmora");
  ASSERT_TRUE(invoke("set_metadata", {{"metadata", {{"raw", "K"}}}}).first);
  EXPECT_EQ(invoke("get_metadata").second, Json({{"raw", "K"}}));
}

} // namespace
} // namespace radio_velmora_tray
