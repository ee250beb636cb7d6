#pragma once

// Running an app on the GTK backend in a test. WebKit and GTK belong to one
// thread for the life of the process, so the app's loop runs on the test's
// own thread and the test body on a second one, which drives the app
// through its thread-safe handles and waits for conditions with deadlines.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app.hpp"
#include "shell/gtk/platform.hpp"

namespace gtk_test {

using namespace std::chrono_literals;

inline constexpr std::chrono::milliseconds deadline = 15s;

// A result's value, or none for an error (results themselves do not compare).
template <class T> [[nodiscard]] std::optional<T> value_of(const shell::Result<T> &result) {
  if (!result)
    return std::nullopt;
  return *result;
}

// Polls `condition` every 20 ms until it holds or `timeout` has passed.
bool wait_until(const std::function<bool()> &condition,
                std::chrono::milliseconds timeout = deadline);

// What the test pages tell the test through the "report" command: the
// calling window's label and the command's arguments, in arrival order.
class PageReports {
public:
  void add(std::string label, shell::Json args);
  // The first report of `label` that `match` accepts, waiting for it.
  [[nodiscard]] std::optional<shell::Json>
  wait_for(std::string_view label, const std::function<bool(const shell::Json &)> &match,
           std::chrono::milliseconds timeout = deadline);
  // The first report of `label` whose "kind" is `kind`.
  [[nodiscard]] std::optional<shell::Json>
  wait_for_kind(std::string_view label, std::string_view kind,
                std::chrono::milliseconds timeout = deadline);
  [[nodiscard]] std::vector<shell::Json> of(std::string_view label) const;

private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<std::string, shell::Json>> reports_;
};

struct GtkTestApp {
  explicit GtkTestApp(shell::AppContext app_context) : context(std::move(app_context)) {}

  shell::AppContext context;
  std::vector<std::unique_ptr<shell::Plugin>> plugins;
  std::function<shell::Result<void>(shell::App &)> setup;
  shell::gtk::PlatformOptions options;
  // Commands of the test's own, asked first.
  shell::CommandHandler commands;
  // What "get_config" answers.
  shell::Json config = {{"appName", "Shell Test"}, {"platform", "linux"}};
};

// Builds the app and runs it until `body` returns, then exits it with code
// 0. Returns the loop's exit code, or none when the app could not be built
// (a test failure is added then).
std::optional<int> run_gtk_app(GtkTestApp test_app, PageReports &reports,
                               const std::function<void(const shell::AppHandle &)> &body);

// A window like the program's popups (hidden, borderless, transparent,
// always on top, on every workspace, with the popover backdrop), titled by
// its label, on a test page.
shell::Result<shell::Window> build_test_window(const shell::AppHandle &app,
                                               const std::string &label, const std::string &page,
                                               double width, double height, bool focus);

} // namespace gtk_test
