#include <gtest/gtest.h>

#include "headless_app.hpp"
#include "shell/fatal.hpp"

namespace radio_velmora_tray_test {
struct Counter {
  int value = 0;
};
struct NeverManaged {};
} // namespace radio_velmora_tray_test

namespace {

using radio_velmora_tray_test::Counter;
using shell_test::HeadlessApp;

TEST(StateRegistry, KeepsTheFirstValueOfEachType) {
  HeadlessApp fixture;
  fixture.builder.manage<Counter>(Counter{1}).manage<Counter>(Counter{2}).manage<int>(7);
  auto app = fixture.builder.build(shell_test::make_context());
  ASSERT_TRUE(app);
  const shell::AppHandle handle = app->handle();

  EXPECT_EQ(handle.state<Counter>().value, 1);
  EXPECT_EQ(handle.state<int>(), 7);
  handle.state<Counter>().value = 5;
  EXPECT_EQ(handle.state<Counter>().value, 5); // the same value, not a copy
  EXPECT_FALSE(handle.manage<Counter>(Counter{9}));
  EXPECT_EQ(handle.state<Counter>().value, 5);
  EXPECT_EQ(handle.try_state<double>(), nullptr);
  EXPECT_TRUE(handle.manage<double>(2.5));
  EXPECT_EQ(handle.state<double>(), 2.5);
}

TEST(StateRegistryDeathTest, MissingStateEndsTheProcessWithTheFullTypeName) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  HeadlessApp fixture;
  auto app = fixture.builder.build(shell_test::make_context());
  ASSERT_TRUE(app);
  const shell::AppHandle handle = app->handle();
  EXPECT_DEATH((void)handle.state<radio_velmora_tray_test::NeverManaged>(),
               "^state\\(\\) called before manage\\(\\) for "
               "radio_velmora_tray_test::NeverManaged\n$");
}

TEST(FatalDeathTest, WritesTheMessageAndAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(shell::fatal("failed to spawn thread"), "^failed to spawn thread\n$");
}

} // namespace
