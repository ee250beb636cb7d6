/*
 * Runs a shell app under GTK for tests and lets a test body drive it from its own thread.
 * `run_gtk_app` installs an invoke handler that stores every `report` from a page in `PageReports`
 * and answers `get_config`. Once the app is Ready, it starts the body on a separate thread and
 * exits the app with code 0 when the body returns. `PageReports` is shared between the handler and
 * the body, and a mutex with a condition variable lets a waiting body wake on each new report.
 * `wait_until` polls a condition, and `build_test_window` makes small hidden, undecorated windows.
 */
#include "gtk_app.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace gtk_test {

// The condition is checked before the deadline, so it is evaluated at least once even with a zero
// timeout. It is then rechecked every 20 ms, so the wait can overrun the timeout by about one
// sleep.
bool wait_until(const std::function<bool()> &condition, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end)
      return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

void PageReports::add(std::string label, shell::Json args) {
  const std::lock_guard lock(mutex_);
  reports_.emplace_back(std::move(label), std::move(args));
  // Notifying while the lock is held wakes every waiter, and each one rescans the whole list.
  changed_.notify_all();
}

// Every wake rescans all reports from the start, so a report added before the call also counts.
// The first match in arrival order is returned, or nullopt on timeout. `match` runs with the mutex
// held, so it must not call back into this object.
std::optional<shell::Json>
PageReports::wait_for(std::string_view label, const std::function<bool(const shell::Json &)> &match,
                      std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  std::optional<shell::Json> found;
  changed_.wait_for(lock, timeout, [&] {
    for (const auto &[from, args] : reports_)
      if (from == label && match(args)) {
        found = args;
        return true;
      }
    return false;
  });
  return found;
}

std::optional<shell::Json> PageReports::wait_for_kind(std::string_view label, std::string_view kind,
                                                      std::chrono::milliseconds timeout) {
  return wait_for(
      label, [&](const shell::Json &args) { return args.value("kind", "") == kind; }, timeout);
}

// Returns a copy taken under the lock, in arrival order.
std::vector<shell::Json> PageReports::of(std::string_view label) const {
  const std::lock_guard lock(mutex_);
  std::vector<shell::Json> out;
  for (const auto &[from, args] : reports_)
    if (from == label)
      out.push_back(args);
  return out;
}

std::optional<int> run_gtk_app(GtkTestApp test_app, PageReports &reports,
                               const std::function<void(const shell::AppHandle &)> &body) {
  shell::Builder builder(shell::gtk::make_platform(test_app.options));
  for (auto &plugin : test_app.plugins)
    builder.plugin(std::move(plugin));
  // `reports` is captured by reference, while `config` and `commands` are captured by copy.
  // Test-specific commands are tried first, so they can take over `report` or `get_config`.
  builder.invoke_handler([&reports, config = test_app.config, commands = test_app.commands](
                             const shell::AppHandle &app, shell::Invocation &inv) {
    if (commands && commands(app, inv))
      return true;
    if (inv.command == "report") {
      const auto *args = std::get_if<shell::Json>(&inv.payload);
      // A payload that is not JSON is recorded as a null JSON value.
      reports.add(inv.window_label, args ? *args : shell::Json());
      inv.reply.resolve(nullptr);
      return true;
    }
    if (inv.command == "get_config") {
      inv.reply.resolve(config);
      return true;
    }
    return false;
  });
  if (test_app.setup)
    builder.setup(test_app.setup);
  // When the build fails, a test failure is recorded and nothing runs.
  auto app = builder.build(std::move(test_app.context));
  if (!app) {
    ADD_FAILURE() << "the app could not be built: " << app.error().message;
    return std::nullopt;
  }
  std::thread driver;
  // The body runs off the loop thread, so its blocking waits do not stall the loop that delivers
  // reports. If a fatal assertion ends the body early, `exit(0)` still runs.
  const int code = app->run([&](const shell::AppHandle &handle, shell::RunEvent &event) {
    if (event.kind() == shell::RunEvent::Kind::Ready)
      driver = std::thread([handle, &body] {
        body(handle);
        handle.exit(0);
      });
  });
  // Joining after `run` returns guarantees the body has finished before `reports` and `body` can
  // go out of scope.
  if (driver.joinable())
    driver.join();
  return code;
}

shell::Result<shell::Window> build_test_window(const shell::AppHandle &app,
                                               const std::string &label, const std::string &page,
                                               double width, double height, bool focus) {
  // The `focus` flag sets both window focus and web view focus.
  auto window = shell::WebviewWindowBuilder(app, label, page)
                    .title(label)
                    .inner_size(width, height)
                    .resizable(false)
                    .minimizable(false)
                    .maximizable(false)
                    .visible(false)
                    .decorations(false)
                    .transparent(true)
                    .always_on_top(true)
                    .visible_on_all_workspaces(true)
                    .focused(focus)
                    .webview_focus(focus)
                    .skip_taskbar(true)
                    .build();
  // The backdrop is applied only to a window that was built, and its failure is ignored.
  if (window)
    shell::ignore(window->apply_backdrop(shell::Backdrop::Popover, 16));
  return window;
}

} // namespace gtk_test
