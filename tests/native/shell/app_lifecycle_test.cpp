/*
 * Tests the shell app's lifecycle on the headless platform. Building initialises the registered
 * plugins in order, and a setup callback runs on the main thread before Ready. Exit requests pass
 * as RunEvents to the plugins and to an optional run-event handler, which may prevent them. Most
 * tests start through HeadlessApp::start, which waits for Ready, then drive the loop from the test
 * thread through the runner's handle or the platform's fired window events, and end it with
 * runner->stop. A Log shared with each RecordingPlugin collects the plugin callbacks as text
 * lines, and each test compares the whole list.
 */
#include <gtest/gtest.h>

#include <thread>

#include "headless_app.hpp"
#include "recording_plugin.hpp"

namespace {

using shell::RunEvent;
using shell_test::HeadlessApp;
using shell_test::Log;
using shell_test::RecordingPlugin;
using Lines = std::vector<std::string>;

// Polls `done` until it holds or the deadline passes.
template <class F> bool eventually(F &&done) {
  // The deadline is shell_test::answer_timeout, 10 seconds, from now.
  const auto deadline = std::chrono::steady_clock::now() + shell_test::answer_timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    // The 2 ms sleep keeps the loop from spinning. If done() already holds on the first check, the
    // result is true without any sleep.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Turns recorded RunEvents into shell_test::describe text so whole sequences compare as strings,
// e.g. {"Ready", "ExitRequested 3", "Exit 3"}.
Lines described(const std::vector<RunEvent> &events) {
  Lines lines;
  for (const auto &event : events)
    lines.push_back(shell_test::describe(event));
  return lines;
}

// Builds a webview window whose page is the label plus ".html", so "main" loads "main.html". The
// window itself is dropped and only a build error is passed on, so the result can be returned
// straight from a setup callback.
shell::Result<void> open_window(shell::App &app, const std::string &label) {
  auto window = shell::WebviewWindowBuilder(app.handle(), label, label + ".html").build();
  if (!window)
    return std::unexpected(window.error());
  return {};
}

TEST(AppBuild, InitialisesPluginsInRegistrationOrderAtTheEnd) {
  auto log = std::make_shared<Log>();
  HeadlessApp fixture;
  fixture.builder.plugin(std::make_unique<RecordingPlugin>("second-instance", log))
      .plugin(std::make_unique<RecordingPlugin>("http", log))
      .plugin(std::make_unique<RecordingPlugin>("autostart", log));
  EXPECT_TRUE(log->lines().empty()); // registration only records them

  // build runs each plugin's init in registration order. The second build below is expected to
  // fail, so a Builder builds once.
  ASSERT_TRUE(fixture.builder.build(shell_test::make_context()));
  EXPECT_EQ(log->lines(), (Lines{"init second-instance", "init http", "init autostart"}));
  EXPECT_FALSE(fixture.builder.build(shell_test::make_context())); // once only
}

TEST(AppBuild, AFailingPluginFailsTheBuildAndStopsLaterPlugins) {
  auto log = std::make_shared<Log>();
  HeadlessApp fixture;
  // The third argument true makes plugin "b" fail its init. The expected message wraps its error
  // text with the plugin name, and "c" never gets init.
  fixture.builder.plugin(std::make_unique<RecordingPlugin>("a", log))
      .plugin(std::make_unique<RecordingPlugin>("b", log, true))
      .plugin(std::make_unique<RecordingPlugin>("c", log));
  const auto app = fixture.builder.build(shell_test::make_context());
  ASSERT_FALSE(app);
  EXPECT_EQ(app.error().message, "plugin b failed to initialize: no socket");
  EXPECT_EQ(log->lines(), (Lines{"init a", "init b"}));
}

TEST(AppRun, RunsTheSetupStepOnTheMainThreadBeforeReady) {
  auto log = std::make_shared<Log>();
  HeadlessApp fixture;
  fixture.builder.plugin(std::make_unique<RecordingPlugin>("p", log))
      .setup([log](shell::App &app) -> shell::Result<void> {
        log->add(app.handle().on_main_thread() ? "setup on main" : "setup elsewhere");
        return {};
      });
  auto runner = fixture.start();
  ASSERT_TRUE(runner);
  EXPECT_EQ(log->lines(), (Lines{"init p", "setup on main", "p Ready"}));
  // stop returns the code the loop ended with.
  EXPECT_EQ(runner->stop(0), 0);
}

TEST(AppRunDeathTest, ASetupErrorEndsTheProcess) {
  // The threadsafe style runs the death statement in a newly started child process instead of a
  // fork of this process, which matters because these tests start threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        HeadlessApp fixture;
        fixture.builder.setup([](shell::App &) -> shell::Result<void> {
          // The expected stderr is exactly "Failed to setup app: " followed by this message,
          // because the ^ and $ anchors allow nothing else. run is called directly here, not
          // through HeadlessApp::start.
          return shell::fail("window `main` could not be built");
        });
        auto app = fixture.builder.build(shell_test::make_context());
        (void)app->run({});
      },
      "^Failed to setup app: window `main` could not be built\n$");
}

TEST(AppExit, ExitWithACodeEndsTheLoopAfterTheExitEventThatPluginsHear) {
  auto log = std::make_shared<Log>();
  HeadlessApp fixture;
  fixture.builder.plugin(std::make_unique<RecordingPlugin>("p", log));
  auto runner = fixture.start();
  ASSERT_TRUE(runner);
  // The code given to stop shows up in both ExitRequested and Exit and is also returned. Plugins
  // and the runner's event list see the same three events after Ready.
  EXPECT_EQ(runner->stop(3), 3);
  EXPECT_EQ(log->lines(), (Lines{"init p", "p Ready", "p ExitRequested 3", "p Exit 3"}));
  EXPECT_EQ(described(runner->events()), (Lines{"Ready", "ExitRequested 3", "Exit 3"}));
}

// The program's policy: only code-less requests (the last window closed) are
// prevented.
void prevent_codeless(const shell::AppHandle &, RunEvent &event) {
  // An empty code() marks a request made without a code, as when the last window closes. exit(4)
  // carries a code and is let through.
  if (event.kind() == RunEvent::Kind::ExitRequested && !event.code())
    event.prevent_exit();
}

struct PreventCase {
  const char *name;
  bool close_last_window; // else exit(4)
  // An empty handler means no run-event callback is installed.
  shell::RunEventHandler policy;
  std::optional<int> ends_with; // none: the loop goes on

  // Makes gtest print the case name in failure messages instead of the raw bytes of the struct.
  friend void PrintTo(const PreventCase &c, std::ostream *out) { *out << c.name; }
};

class AppExitPrevention : public testing::TestWithParam<PreventCase> {};

TEST_P(AppExitPrevention, FollowsTheRunEventCallback) {
  const PreventCase &c = GetParam();
  HeadlessApp fixture;
  // "main" is the only window, so closing it counts as closing the last one.
  fixture.builder.setup([](shell::App &app) { return open_window(app, "main"); });
  auto runner = fixture.start(c.policy);
  ASSERT_TRUE(runner);

  if (c.close_last_window)
    fixture.platform->fire_window_event("main", {shell::WindowEvent::Kind::CloseRequested});
  else
    runner->handle().exit(4);
  // Ready and the ExitRequested event must both be recorded before either outcome is checked. The
  // close or exit is handled on the loop's thread, so the test polls instead of reading at once.
  ASSERT_TRUE(eventually([&] { return runner->events().size() >= 2; }));

  if (c.ends_with) {
    // A code-less request that goes through ends with code 0, as the third case expects.
    EXPECT_EQ(runner->wait_exit(), c.ends_with);
    EXPECT_EQ(shell_test::describe(runner->events().back()),
              "Exit " + std::to_string(*c.ends_with));
    return;
  }
  // Prevented: the loop still serves work, and a later exit with a code ends it.
  bool served = false;
  // A task that completes on the main thread shows the loop is still running after the prevented
  // request.
  runner->handle().run_on_main_thread_and_wait([&] { served = true; });
  EXPECT_TRUE(served);
  // Closing the last window is described without a code; exit(4) is described with it.
  const std::string request = c.close_last_window ? "ExitRequested" : "ExitRequested 4";
  EXPECT_EQ(described(runner->events()), (Lines{"Ready", request}));
  EXPECT_EQ(runner->stop(0), 0);
}

// The four cases cross the two request sources with the policies. The last lambda prevents only
// code 4, showing a handler can stop even a coded exit. Each instance is named after its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppExitPrevention,
    testing::Values(PreventCase{"LastWindowClosedIsPrevented", true, prevent_codeless, {}},
                    PreventCase{"ExitWithACodeIsLetThrough", false, prevent_codeless, 4},
                    PreventCase{"LastWindowClosedWithoutPolicyExits", true, {}, 0},
                    PreventCase{"ExitWithACodeCanBePrevented",
                                false,
                                [](const shell::AppHandle &, RunEvent &event) {
                                  if (event.kind() == RunEvent::Kind::ExitRequested &&
                                      event.code() == 4)
                                    event.prevent_exit();
                                },
                                {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(AppExit, ClosingOneOfTwoWindowsAsksNothing) {
  HeadlessApp fixture;
  fixture.builder.setup([](shell::App &app) -> shell::Result<void> {
    // Opens "main" and then "hover", returning at the first failure.
    if (auto opened = open_window(app, "main"); !opened)
      return opened;
    return open_window(app, "hover");
  });
  auto runner = fixture.start();
  ASSERT_TRUE(runner);
  // Closing one of two windows destroys it without raising any ExitRequested, because another
  // window remains.
  fixture.platform->fire_window_event("hover", {shell::WindowEvent::Kind::CloseRequested});
  EXPECT_FALSE(runner->handle().get_window("hover"));
  EXPECT_TRUE(runner->handle().get_window("main"));
  runner->handle().run_on_main_thread_and_wait([] {}); // a posted request would have run by now
  EXPECT_EQ(described(runner->events()), (Lines{"Ready"}));
  EXPECT_EQ(runner->stop(0), 0);
}

} // namespace
