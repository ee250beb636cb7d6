/*
 * Tests how AppHandle moves work onto the loop's main thread. run_on_main_thread_and_wait returns
 * after the task ran, run_on_main_thread posts it, spawn uses a new thread, and after the loop
 * ends handle calls fail. SetUp records the main thread's id by running a task there, which later
 * tests compare with.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "headless_app.hpp"

namespace {

using shell_test::HeadlessApp;

class MainThread : public testing::Test {
protected:
  void SetUp() override {
    runner_ = fixture_.start();
    ASSERT_TRUE(runner_);
    // The handle is emplaced after start because it comes from the runner.
    app_.emplace(runner_->handle());
    app_->run_on_main_thread_and_wait([this] { main_id_ = std::this_thread::get_id(); });
  }

  HeadlessApp fixture_;
  std::unique_ptr<shell::headless::AppRunner> runner_;
  std::optional<shell::AppHandle> app_;
  std::thread::id main_id_;
};

TEST_F(MainThread, FromAnotherThreadWaitsUntilTheMainThreadHasRunIt) {
  EXPECT_NE(main_id_, std::this_thread::get_id());
  EXPECT_FALSE(app_->on_main_thread());
  std::thread::id ran_on;
  bool finished = false;
  app_->run_on_main_thread_and_wait([&] {
    ran_on = std::this_thread::get_id();
    finished = true;
  });
  EXPECT_TRUE(finished); // no race: the call returned only after the task
  EXPECT_EQ(ran_on, main_id_);
}

TEST_F(MainThread, OnTheMainThreadRunsAtOnceWithoutDeadlock) {
  std::vector<std::string> order;
  app_->run_on_main_thread_and_wait([&] {
    EXPECT_TRUE(app_->on_main_thread());
    order.push_back("outer");
    // Waiting here would deadlock if the hand-off posted to the loop.
    app_->run_on_main_thread_and_wait([&] { order.push_back("nested wait"); });
    // On the main thread a post also runs at once: the expected order puts "nested post" before
    // "outer end".
    app_->run_on_main_thread([&] { order.push_back("nested post"); });
    order.push_back("outer end");
  });
  EXPECT_EQ(order, (std::vector<std::string>{"outer", "nested wait", "nested post", "outer end"}));
}

TEST_F(MainThread, HandleCallsFromManyThreadsAllComplete) {
  ASSERT_TRUE(
      shell::WebviewWindowBuilder(*app_, "main", "index.html").visible(false).build().has_value());
  std::atomic<int> shown{0};
  std::vector<std::thread> threads;
  // Eight threads each call show then hide, so 8 successes and 16 recorded backend calls are
  // expected.
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&] {
      const auto window = app_->get_window("main");
      if (window && window->show() && window->hide())
        ++shown;
    });
  for (auto &thread : threads)
    thread.join();
  EXPECT_EQ(shown.load(), 8);
  EXPECT_EQ(fixture_.platform->window("main")->calls.size(), 16U);
}

TEST_F(MainThread, TheAccessoryPolicyIsSetFromAnyThread) {
  ASSERT_FALSE(app_->on_main_thread());
  ASSERT_FALSE(fixture_.platform->accessory_policy_set());
  // Called from the test thread, which is not the main thread, yet the platform records the policy
  // before the call returns.
  EXPECT_TRUE(app_->set_accessory_policy().has_value());
  EXPECT_TRUE(fixture_.platform->accessory_policy_set());
}

TEST_F(MainThread, PostedWorkRunsOnTheMainThreadLater) {
  std::promise<std::thread::id> ran_on;
  app_->run_on_main_thread([&] { ran_on.set_value(std::this_thread::get_id()); });
  auto future = ran_on.get_future();
  ASSERT_EQ(future.wait_for(shell_test::answer_timeout), std::future_status::ready);
  EXPECT_EQ(future.get(), main_id_);
}

TEST_F(MainThread, SpawnRunsOnAThreadOfItsOwn) {
  std::promise<std::thread::id> ran_on;
  app_->spawn([&] { ran_on.set_value(std::this_thread::get_id()); });
  auto future = ran_on.get_future();
  ASSERT_EQ(future.wait_for(shell_test::answer_timeout), std::future_status::ready);
  const auto id = future.get();
  // The spawned task's thread differs from both the main thread and the caller's thread.
  EXPECT_NE(id, main_id_);
  EXPECT_NE(id, std::this_thread::get_id());
}

TEST_F(MainThread, AfterTheLoopHasEndedHandleCallsFailInsteadOfWaiting) {
  ASSERT_TRUE(shell::WebviewWindowBuilder(*app_, "main", "index.html").build().has_value());
  const auto window = app_->get_window("main");
  ASSERT_TRUE(window);
  // Once stop has ended the loop, show returns an error, and run_on_main_thread_and_wait returns
  // without running its task instead of blocking.
  ASSERT_EQ(runner_->stop(0), 0);
  EXPECT_FALSE(window->show());
  bool ran = false;
  app_->run_on_main_thread_and_wait([&] { ran = true; });
  EXPECT_FALSE(ran);
}

} // namespace
