#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shell/app.hpp"
#include "shell/plugin.hpp"

namespace shell_test {

// Lines written from any thread, read by the test.
class Log {
public:
  void add(std::string line) {
    const std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
  }
  [[nodiscard]] std::vector<std::string> lines() const {
    const std::lock_guard lock(mutex_);
    return lines_;
  }

private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

[[nodiscard]] inline std::string describe(const shell::RunEvent &event) {
  static constexpr const char *kinds[] = {"Ready", "ExitRequested", "Exit"};
  std::string text = kinds[static_cast<int>(event.kind())];
  if (event.code())
    text += " " + std::to_string(*event.code());
  return text;
}

// A plugin that writes what happens to it into a log.
class RecordingPlugin final : public shell::Plugin {
public:
  RecordingPlugin(std::string name, std::shared_ptr<Log> log, bool fails = false)
      : name_(std::move(name)), log_(std::move(log)), fails_(fails) {}

  [[nodiscard]] std::string_view name() const override { return name_; }
  shell::Result<void> initialize(shell::AppHandle &) override {
    log_->add("init " + name_);
    if (fails_)
      return shell::fail("no socket");
    return {};
  }
  void on_run_event(const shell::AppHandle &, const shell::RunEvent &event) override {
    log_->add(name_ + " " + describe(event));
  }

private:
  std::string name_;
  std::shared_ptr<Log> log_;
  bool fails_;
};

} // namespace shell_test
