#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "shell/headless/platform.hpp"

namespace {

using namespace std::chrono_literals;
using shell::headless::ManualClock;

TEST(ManualClock, SleepersWakeOnlyWhenTheirTimeIsReached) {
  ManualClock clock;
  const auto start = clock.now();
  std::atomic<int> woken{0};
  std::thread short_sleeper([&] {
    clock.sleep_for(80ms);
    ++woken;
  });
  std::thread long_sleeper([&] {
    clock.sleep_for(400ms);
    ++woken;
  });
  ASSERT_TRUE(clock.wait_for_sleepers(2, 10s));

  clock.advance(79ms);
  EXPECT_FALSE(clock.wait_for_sleepers(3, 20ms)); // nobody new, and both still asleep
  EXPECT_EQ(clock.sleepers(), 2U);
  EXPECT_EQ(woken.load(), 0);

  clock.advance(1ms);
  short_sleeper.join();
  EXPECT_EQ(woken.load(), 1);
  EXPECT_EQ(clock.sleepers(), 1U);

  clock.advance(320ms);
  long_sleeper.join();
  EXPECT_EQ(woken.load(), 2);
  EXPECT_EQ(clock.now() - start, 400ms);
}

TEST(ManualClock, ANonPositiveSleepReturnsAtOnce) {
  const ManualClock clock;
  clock.sleep_for(0ms);
  clock.sleep_for(-5ms);
  EXPECT_EQ(clock.sleepers(), 0U);
}

TEST(ManualClock, WaitingForSleepersTimesOut) {
  const ManualClock clock;
  EXPECT_FALSE(clock.wait_for_sleepers(1, 10ms));
}

} // namespace
