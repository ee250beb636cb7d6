/*
 * Implements a test fixture that runs the app on the headless platform, with a manual clock
 * wrapped in DueClock, along with small helpers for waiting and counting. start builds the app,
 * waits until the runner is ready and records the thread count at that moment as the idle
 * baseline. settle and the destructor compare the live count from /proc/self/task with that
 * baseline to tell when delayed-action threads have finished. The query helpers read records from
 * the headless platform; a missing window, tray or menu entry is reported as a test failure and an
 * empty value is returned. stop and app need a prior start.
 */
#include "app_fixture.hpp"

#include <unistd.h>

#include <filesystem>
#include <thread>

#include "run.hpp"
#include "setup.hpp"

namespace radio_velmora_tray::testing_support {
namespace {

// Threads of this process, from the kernel's list.
[[nodiscard]] std::size_t thread_count() {
  std::size_t count = 0;
  // One directory entry per thread of the process.
  for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator("/proc/self/task"))
    ++count;
  return count;
}

const shell::TrayIconEvent::Kind click = shell::TrayIconEvent::Kind::Click;

// The program's context under an identifier of this test process, so that
// its single-instance socket meets neither a running program nor another
// test.
[[nodiscard]] shell::AppContext test_context() {
  shell::AppContext context = compiled_in_context();
  // For example, identifier `app` in process 4242 becomes `app.test4242`.
  context.identity.identifier += ".test" + std::to_string(getpid());
  return context;
}

} // namespace

void DueClock::sleep_for(Duration d) const {
  // The wake time is recorded before sleeping, so sleeper_due can see it while this thread is
  // blocked in the manual clock.
  const TimePoint wake = clock_->now() + d;
  {
    const std::lock_guard lock(mutex_);
    wakes_.insert(wake);
  }
  clock_->sleep_for(d);
  const std::lock_guard lock(mutex_);
  // Erasing the iterator from find removes one entry; several sleepers may share a wake time, and
  // erase by value would remove them all.
  wakes_.erase(wakes_.find(wake));
}

bool DueClock::sleeper_due() const {
  const std::lock_guard lock(mutex_);
  // The set is ordered, so begin is the earliest wake; it is due once the manual clock has reached
  // it while that sleeper has not yet returned.
  return !wakes_.empty() && *wakes_.begin() <= clock_->now();
}

bool eventually(const std::function<bool()> &condition, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  // Polls once a millisecond of real time; a condition that already holds returns true without
  // waiting.
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end)
      return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

std::size_t count_events(const shell::headless::WindowRecord &record, const std::string &event) {
  std::size_t count = 0;
  for (const auto &delivered : record.events)
    count += delivered.first == event;
  return count;
}

AppFixture::AppFixture()
    : platform(std::make_shared<shell::headless::HeadlessPlatform>()),
      clock(std::make_shared<shell::headless::ManualClock>()),
      due_clock_(std::make_shared<DueClock>(clock)) {
  platform->set_monitors({retina_monitor()}, 0);
}

AppFixture::~AppFixture() {
  // After an explicit stop, runner_ has been reset, so the loop is not stopped twice.
  if (runner_)
    (void)stop(0);
  // Delayed-action threads wake and find the app gone (one may only now be
  // falling asleep); the next test counts its threads once they and the
  // loop's thread are gone.
  if (idle_threads_ > 0) {
    EXPECT_TRUE(eventually([&] {
      // Each pass moves the clock a day ahead so that every sleeper wakes. The count must drop
      // below the baseline, which was taken while the loop's thread was running.
      clock->advance(24h);
      return thread_count() < idle_threads_;
    })) << "threads of this test still running";
  }
}

shell::Monitor AppFixture::retina_monitor() {
  return {{0, 0, 3024, 1964}, {0, 48, 3024, 1916}, 2};
}

void AppFixture::start(shell::SetupStep setup) {
  auto app = build_app(platform, due_clock_, std::move(setup), test_context);
  ASSERT_TRUE(app) << app.error().message;
  runner_.emplace(std::move(*app), on_run_event);
  ASSERT_TRUE(runner_->wait_ready());
  // Taken once the app is ready, so the baseline includes the loop's thread.
  idle_threads_ = thread_count();
}

void AppFixture::start() {
  start(setup_app);
}

int AppFixture::stop(int code) {
  const auto result = runner_->stop(code);
  runner_.reset();
  EXPECT_TRUE(result) << "the loop did not end";
  // A stop that fails yields -1.
  return result.value_or(-1);
}

shell::AppHandle AppFixture::app() const {
  return runner_->handle();
}

std::pair<bool, shell::Json> AppFixture::invoke(const std::string &command, shell::Json args,
                                                const std::string &label) {
  auto reply = platform->invoke(label, command, std::move(args));
  // The wait is in real time, bounded by `deadline`; a command that never answers fails the test
  // instead of blocking it.
  if (reply.wait_for(deadline) != std::future_status::ready) {
    ADD_FAILURE() << command << " got no answer";
    return {false, nullptr};
  }
  return reply.get();
}

shell::headless::WindowRecord AppFixture::window(const std::string &label) const {
  auto record = platform->window(label);
  EXPECT_TRUE(record) << "no window " << label;
  return record.value_or(shell::headless::WindowRecord{});
}

shell::headless::TrayRecord AppFixture::tray() const {
  auto record = platform->tray("main");
  EXPECT_TRUE(record) << "no tray icon";
  return record.value_or(shell::headless::TrayRecord{});
}

std::string AppFixture::menu_text(const std::string &id) const {
  for (const auto &entry : tray().menu)
    if (entry.definition.id == id)
      return entry.definition.text;
  ADD_FAILURE() << "no menu entry " << id;
  return {};
}

bool AppFixture::menu_checked(const std::string &id) const {
  for (const auto &entry : tray().menu)
    if (entry.definition.id == id)
      return entry.definition.checked;
  ADD_FAILURE() << "no menu entry " << id;
  return false;
}

void AppFixture::advance(std::chrono::milliseconds step) {
  clock->advance(step);
}

void AppFixture::wait_for_sleepers(std::size_t count) {
  ASSERT_TRUE(clock->wait_for_sleepers(count, deadline)) << count << " sleepers expected";
}

void AppFixture::settle() {
  // A delayed-action thread is done when it is asleep (and not yet due) or
  // gone.
  EXPECT_TRUE(eventually([&] {
    // The thread count may exceed the baseline only by the sleepers, and no sleeper may be due;
    // for example, baseline 3 with 2 sleepers allows at most 5 threads.
    return !due_clock_->sleeper_due() && thread_count() <= idle_threads_ + clock->sleepers();
  })) << "delayed actions still running";
}

void AppFixture::fire_tray(shell::TrayIconEvent::Kind kind) {
  shell::TrayIconEvent event{
      kind, "main", {1522, 24}, {shell::PhysicalPosition{1500, 0}, shell::PhysicalSize{44, 48}}};
  platform->fire_tray_event("main", event);
}

void AppFixture::click_tray() {
  fire_tray(click);
}

void AppFixture::choose(const std::string &menu_id) {
  platform->fire_menu_event("main", menu_id);
}

void AppFixture::open_popup() {
  ASSERT_TRUE(invoke("show_popup").first);
  ASSERT_TRUE(visible("main"));
}

} // namespace radio_velmora_tray::testing_support
