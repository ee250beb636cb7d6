#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "app_state.hpp"
#include "shell/app.hpp"
#include "shell/headless/app_runner.hpp"
#include "shell/headless/platform.hpp"

namespace radio_velmora_tray::testing_support {

using namespace std::chrono_literals;

inline constexpr auto deadline = 10s;

// Waits (real time, bounded) until `condition` holds.
[[nodiscard]] bool eventually(const std::function<bool()> &condition,
                              std::chrono::milliseconds timeout = deadline);

// The manual clock as the app sees it, noting when each sleeper is due, so
// that a test can tell a thread that is still asleep from one that has been
// woken and not yet finished.
class DueClock final : public shell::Clock {
public:
  explicit DueClock(std::shared_ptr<shell::headless::ManualClock> clock)
      : clock_(std::move(clock)) {}
  [[nodiscard]] TimePoint now() const override { return clock_->now(); }
  void sleep_for(Duration d) const override;
  // Whether a sleeper whose time has come has not yet returned.
  [[nodiscard]] bool sleeper_due() const;

private:
  std::shared_ptr<shell::headless::ManualClock> clock_;
  mutable std::mutex mutex_;
  mutable std::multiset<TimePoint> wakes_;
};

// The program's app on the headless desktop with a manual clock, started
// with its real setup step (or another one) and stopped at the end.
class AppFixture : public ::testing::Test {
protected:
  AppFixture();
  ~AppFixture() override;

  // The desktop starts with this one monitor: scale 2, a 3024 x 1916 work
  // area at (0, 48).
  static shell::Monitor retina_monitor();

  void start(shell::SetupStep setup);
  void start();
  // Ends the loop with `code` and gives back the loop's exit code.
  int stop(int code = 0);

  [[nodiscard]] shell::AppHandle app() const;
  [[nodiscard]] AppState &state() const { return app().state<AppState>(); }

  // A page of window `label` invokes `command`; {ok, value}.
  std::pair<bool, shell::Json> invoke(const std::string &command, shell::Json args = {},
                                      const std::string &label = "main");

  [[nodiscard]] shell::headless::WindowRecord window(const std::string &label) const;
  [[nodiscard]] shell::headless::TrayRecord tray() const;
  [[nodiscard]] std::string tooltip() const { return tray().attributes.tooltip; }
  [[nodiscard]] std::string menu_text(const std::string &id) const;
  [[nodiscard]] bool menu_checked(const std::string &id) const;
  [[nodiscard]] bool visible(const std::string &label) const { return window(label).visible; }

  // Delayed actions: advance the manual clock, and wait until every
  // delayed-action thread that is awake has finished its work.
  void advance(std::chrono::milliseconds step);
  void wait_for_sleepers(std::size_t count);
  void settle();

  void click_tray();
  void fire_tray(shell::TrayIconEvent::Kind kind);
  void choose(const std::string &menu_id);
  // Shows `main` focused and waits for it.
  void open_popup();

  std::shared_ptr<shell::headless::HeadlessPlatform> platform;
  std::shared_ptr<shell::headless::ManualClock> clock;

private:
  std::shared_ptr<DueClock> due_clock_;
  std::optional<shell::headless::AppRunner> runner_;
  std::size_t idle_threads_ = 0;
};

// The app already started with its real setup step.
class StartedApp : public AppFixture {
protected:
  void SetUp() override { start(); }
};

// The events delivered to the page of `label` with the name `event`.
[[nodiscard]] std::size_t count_events(const shell::headless::WindowRecord &record,
                                       const std::string &event);

} // namespace radio_velmora_tray::testing_support
