#pragma once

// A test helper: runs an app's event loop on a thread of its own, so that a
// test can drive it from outside, and stops it within a time limit.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "shell/app.hpp"

namespace shell::headless {

class AppRunner {
public:
  static constexpr std::chrono::milliseconds default_timeout{10'000};

  // Starts App::run on a new thread; `on_event` hears every run event, after
  // the runner has noted it.
  explicit AppRunner(App app, RunEventHandler on_event = {}) : handle_(app.handle()) {
    thread_ = std::thread([this, app, on_event = std::move(on_event)]() mutable {
      const int code = app.run([this, &on_event](const AppHandle &handle, RunEvent &event) {
        if (on_event)
          on_event(handle, event);
        note(event);
      });
      const std::lock_guard lock(mutex_);
      exit_code_ = code;
      changed_.notify_all();
    });
  }

  AppRunner(const AppRunner &) = delete;
  AppRunner &operator=(const AppRunner &) = delete;

  // Stops a loop that still runs with exit(0).
  ~AppRunner() {
    if (thread_.joinable())
      (void)stop(0);
  }

  [[nodiscard]] const AppHandle &handle() const { return handle_; }

  // Waits for the Ready event; false on time-out.
  [[nodiscard]] bool wait_ready(std::chrono::milliseconds timeout = default_timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return ready_; });
  }

  // Waits for the loop to end by itself and joins; its exit code, or none
  // on time-out.
  [[nodiscard]] std::optional<int> wait_exit(std::chrono::milliseconds timeout = default_timeout) {
    {
      std::unique_lock lock(mutex_);
      if (!changed_.wait_for(lock, timeout, [&] { return exit_code_.has_value(); })) {
        return std::nullopt;
      }
    }
    if (thread_.joinable())
      thread_.join();
    return exit_code_;
  }

  // Asks the app to exit with `code` and waits for the loop to end. On
  // time-out the thread is left behind (the test fails on the none).
  [[nodiscard]] std::optional<int> stop(int code = 0,
                                        std::chrono::milliseconds timeout = default_timeout) {
    handle_.exit(code);
    auto result = wait_exit(timeout);
    if (!result && thread_.joinable())
      thread_.detach();
    return result;
  }

  // Every run event the app's callback saw, in order.
  [[nodiscard]] std::vector<RunEvent> events() const {
    const std::lock_guard lock(mutex_);
    return events_;
  }

private:
  void note(const RunEvent &event) {
    const std::lock_guard lock(mutex_);
    events_.push_back(event);
    if (event.kind() == RunEvent::Kind::Ready)
      ready_ = true;
    changed_.notify_all();
  }

  AppHandle handle_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<RunEvent> events_;
  bool ready_ = false;
  std::optional<int> exit_code_;
  std::thread thread_;
};

} // namespace shell::headless
