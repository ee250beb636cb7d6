/*
 * Checks the program's lifecycle: which run events have their exit prevented, that closing every
 * window leaves it running, and the context thread's stack size and name. It also checks how the
 * process ends on quit, on a failed setup, on a missing state and on a thread that cannot start.
 * Tests that end or change the whole process are gtest death tests in the threadsafe style, which
 * re-runs the test binary for the child. The closed descriptors, lowered memory limits and exits
 * therefore stay in the child and never reach the parent run.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "app_fixture.hpp"
#include "app_state.hpp"
#include "context_thread.hpp"
#include "process_entry.hpp"
#include "run.hpp"

namespace radio_velmora_tray {
namespace {

using shell::RunEvent;
using testing_support::AppFixture;
using testing_support::eventually;

TEST_F(AppFixture, OnlyAnExitRequestWithoutACodeIsPrevented) {
  start();
  struct Case {
    RunEvent::Kind kind;
    std::optional<int> code;
    bool prevented;
  };
  // Only a request without a code is held back; a request with a code, even 0, lets the exit go
  // ahead, and other kinds are never prevented.
  const Case cases[] = {
      {RunEvent::Kind::ExitRequested, std::nullopt, true},
      {RunEvent::Kind::ExitRequested, 0, false},
      {RunEvent::Kind::ExitRequested, 3, false},
      {RunEvent::Kind::Ready, std::nullopt, false},
      {RunEvent::Kind::Exit, 0, false},
  };
  for (const auto &c : cases) {
    RunEvent event(c.kind, c.code);
    on_run_event(app(), event);
    EXPECT_EQ(event.exit_prevented(), c.prevented);
  }
}

TEST_F(AppFixture, ClosingEveryWindowLeavesTheProgramRunning) {
  start();
  for (const char *label : {"main", "hover", "notification"})
    platform->fire_window_event(label, {shell::WindowEvent::Kind::CloseRequested});
  // Still alive: the tray menu still acts, and quit then ends with 0.
  choose("autostart");
  EXPECT_TRUE(menu_checked("autostart"));
  choose("quit");
  EXPECT_EQ(stop(5), 0);
}

TEST(ContextThread, RunsOnItsOwnNamedThreadWithAnEightMebibyteStack) {
  std::size_t stack_size = 0;
  std::string name;
  std::thread::id id;
  run_on_context_thread([&] {
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attributes), 0);
    ASSERT_EQ(pthread_attr_getstacksize(&attributes, &stack_size), 0);
    pthread_attr_destroy(&attributes);
    // Linux thread names hold at most 15 characters plus the terminator, so the 15-character name
    // fits 16 bytes exactly.
    char buffer[16] = {};
    ASSERT_EQ(pthread_getname_np(pthread_self(), buffer, sizeof buffer), 0);
    name = buffer;
    id = std::this_thread::get_id();
  });
  // The body has finished when the call returns.
  EXPECT_EQ(stack_size, 8u * 1024 * 1024);
  EXPECT_EQ(stack_size, 8388608u);
  EXPECT_EQ(name, "gen-app-context");
  // A different id shows the body ran on a thread of its own, not the caller's.
  EXPECT_NE(id, std::this_thread::get_id());
}

// Leaves room for small allocations, but not for an 8 MiB stack, then
// tries to start the context thread.
void start_context_thread_without_memory() {
  long pages = 0;
  std::FILE *statm = std::fopen("/proc/self/statm", "r");
  // Exit status 2 prints no message, so the death test's pattern fails rather than passing by
  // accident.
  if (statm == nullptr || std::fscanf(statm, "%ld", &pages) != 1)
    _exit(2);
  std::fclose(statm);
  // The first field of /proc/self/statm is the total virtual size in pages, so the limit is the
  // current size plus 4 MiB.
  const auto room = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (4 << 20);
  const rlimit limit{room, room};
  // Setting soft and hard limits alike stops the child from raising them again.
  setrlimit(RLIMIT_AS, &limit);
  run_on_context_thread([] {});
}

TEST(ContextThreadDeathTest, AThreadThatCannotStartEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(start_context_thread_without_memory(),
               "unable to create thread with 8MiB stack: .+");
}

void look_up_state_that_was_never_managed() {
  // The app is built without managing an AppState, so looking it up must end the process with a
  // message naming the type in full.
  auto bare = shell::Builder(std::make_shared<shell::headless::HeadlessPlatform>())
                  .build(compiled_in_context());
  (void)bare->handle().state<AppState>();
}

TEST(AppStateDeathTest, AMissingStateNamesTheFullTypeName) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(look_up_state_that_was_never_managed(),
               "state\\(\\) called before manage\\(\\) for radio_velmora_tray::AppState");
}

TEST(RunDeathTest, TheQuitEntryEndsTheProcessWithStatusZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        auto platform = std::make_shared<shell::headless::HeadlessPlatform>();
        std::thread quitter([platform] {
          // Quit is fired only after the main tray has appeared, so the menu event has a tray to
          // reach.
          if (eventually([&] { return platform->tray("main").has_value(); }))
            platform->fire_menu_event("main", "quit");
        });
        quitter.detach();
        run(platform);
      },
      testing::ExitedWithCode(0), "");
}

TEST(RunDeathTest, AFailingSetupEndsTheProcessWithItsError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Building the hover window fails, so setup fails and run() ends the process with that error.
  EXPECT_DEATH(
      {
        auto platform = std::make_shared<shell::headless::HeadlessPlatform>();
        platform->faults().fail_window_build = {"hover"};
        run(platform);
      },
      "Failed to setup app: failed to build window `hover`");
}

TEST(ProcessEntryDeathTest, ClosedStandardDescriptorsGetDevNullAndTheNameStays) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Descriptors 0 and 1 are closed first; prepare_process() must reopen them on /dev/null and set
  // SIGPIPE to be ignored, checked by device number, character-device mode and handler.
  EXPECT_EXIT(
      {
        close(0);
        close(1);
        char name_before[16] = {};
        pthread_getname_np(pthread_self(), name_before, sizeof name_before);
        prepare_process();
        struct stat null_device {};
        struct stat in {};
        struct stat out {};
        stat("/dev/null", &null_device);
        fstat(0, &in);
        fstat(1, &out);
        const bool on_null = in.st_rdev == null_device.st_rdev &&
                             out.st_rdev == null_device.st_rdev && S_ISCHR(in.st_mode);
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        struct sigaction pipe_action {};
        sigaction(SIGPIPE, nullptr, &pipe_action);
        const bool ignored = pipe_action.sa_handler == SIG_IGN;
        // The main thread's name is the process's name: it stays.
        _exit(on_null && ignored && std::strcmp(name, name_before) == 0 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(ProcessEntryDeathTest, OpenDescriptorsAreLeftAlone) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // With descriptor 0 already open, its flags and inode are compared before and after, showing
  // that prepare_process() did not replace it.
  EXPECT_EXIT(
      {
        const int flags = fcntl(0, F_GETFL);
        struct stat before {};
        fstat(0, &before);
        prepare_process();
        struct stat after {};
        fstat(0, &after);
        _exit(flags == fcntl(0, F_GETFL) && before.st_ino == after.st_ino ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace radio_velmora_tray
