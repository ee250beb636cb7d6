// The second-launch message and its socket path.
#include <gtest/gtest.h>

#include "second_launch.hpp"

namespace {

using namespace shell::plugins::detail;
using namespace std::string_literals;

// Checks the pure helpers behind the second-launch hand-over. It covers how an application
// identifier becomes a socket path, and how a launch is encoded as its working directory, two NULs
// and its NUL-joined arguments. It also covers how such a message is decoded back or rejected, and
// how ill-formed UTF-8 is replaced. Each test compares fixed inputs with expected outputs, and no
// socket is opened.
TEST(SocketPath, FromTheIdentifier) {
  EXPECT_EQ(socket_path_for("pl.radiovelmora.tray"), "/tmp/pl_radiovelmora_tray_si.sock");
  EXPECT_EQ(socket_path_for("a-b.c-d"), "/tmp/a_b_c_d_si.sock");
}

// Joining with NULs puts a NUL before the empty last argument, so the expected message ends in
// one. The s suffix keeps the embedded NULs, which a plain literal would cut at the first one.
TEST(SecondLaunchMessage, IsCwdTwoNulsAndNulJoinedArguments) {
  EXPECT_EQ(encode_message({"/home/u", {"/usr/bin/prog", "a", ""}}),
            "/home/u\0\0/usr/bin/prog\0a\0"s);
  EXPECT_EQ(encode_message({"", {}}), "\0\0"s);
}

// One decode input and the launch it should give; nullopt means the message is rejected.
struct DecodeCase {
  std::string message;
  std::optional<SecondLaunch> launch;
};

TEST(SecondLaunchMessage, Decodes) {
  using Args = std::vector<std::string>;
  // A trailing NUL gives a final empty argument, and a message ending right at the separator gives
  // no arguments. A third NUL right after the separator starts with an empty argument. A single
  // NUL, an empty message or no NUL at all has no separator and is rejected.
  const DecodeCase cases[] = {
      {"/d\0\0p\0a b\0"s, SecondLaunch{"/d", Args{"p", "a b", ""}}},
      {"\0\0p"s, SecondLaunch{"", Args{"p"}}},
      {"/d\0\0"s, SecondLaunch{"/d", Args{}}},
      {"/d\0\0\0p"s, SecondLaunch{"/d", Args{"", "p"}}},
      {"/d\0p"s, std::nullopt},
      {"", std::nullopt},
      {"no separator", std::nullopt},
  };
  for (const auto &c : cases) {
    const auto launch = decode_message(c.message);
    // ASSERT stops at the first case whose presence differs, so c.launch is only dereferenced
    // below when both sides hold a launch.
    ASSERT_EQ(launch.has_value(), c.launch.has_value()) << testing::PrintToString(c.message);
    if (launch) {
      EXPECT_EQ(launch->cwd, c.launch->cwd);
      EXPECT_EQ(launch->args, c.launch->args);
    }
  }
}

TEST(Utf8Lossy, ReplacesEachIllFormedSequence) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"zażółć \xe2\x82\xac \xf0\x9f\x8e\xb5", "zażółć \xe2\x82\xac \xf0\x9f\x8e\xb5"},
      {"\xff", "\uFFFD"},
      {"a\x80z", "a\uFFFDz"},
      {"\xc0\xaf", "\uFFFD\uFFFD"},                     // overlong
      {"\xe0\x80\xaf", "\uFFFD\uFFFD\uFFFD"},           // overlong
      {"\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD"},           // surrogate
      {"\xf4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"}, // past U+10FFFF
      {"\xe2\x82", "\uFFFD"},                           // cut short: one maximal subpart
      {"\xe2\x82z", "\uFFFDz"},
      {"\xf0\x9f\x8e", "\uFFFD"},
  };
  for (const auto &[input, repaired] : cases) {
    EXPECT_EQ(utf8_lossy(input), repaired) << testing::PrintToString(input);
    // is_utf8 must agree with utf8_lossy: an input counts as valid exactly when repairing it
    // changes nothing.
    EXPECT_EQ(is_utf8(input), input == repaired);
  }
}

} // namespace
