#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "shell/clock.hpp"
#include "shell/context.hpp"
#include "shell/error.hpp"
#include "shell/geometry.hpp"
#include "shell/ipc.hpp"
#include "shell/json.hpp"
#include "shell/plugin.hpp"
#include "shell/run_event.hpp"
#include "shell/tray.hpp"
#include "shell/window.hpp"

namespace shell {

class Platform;
class App;

namespace detail {
struct Runtime;
struct HandleAccess; // the shell's own way into a handle (shell/src/app_access.hpp)
[[noreturn]] void state_missing(std::string_view type_name) noexcept;
[[nodiscard]] std::string type_name(const std::type_info &type);
void *find_state(const Runtime &runtime, std::type_index type);
} // namespace detail

// A cheap, copyable, thread-safe handle of the running application. Every
// handler and every thread gets one.
class AppHandle {
public:
  explicit AppHandle(std::shared_ptr<detail::Runtime> runtime);

  // The managed value of type T; ends the process with "state() called
  // before manage() for " + T's full name when there is none.
  template <class T> [[nodiscard]] T &state() const {
    if (void *value = detail::find_state(*runtime_, std::type_index(typeid(T))))
      return *static_cast<T *>(value);
    detail::state_missing(detail::type_name(typeid(T)));
  }
  template <class T> [[nodiscard]] T *try_state() const {
    return static_cast<T *>(detail::find_state(*runtime_, std::type_index(typeid(T))));
  }
  // Adds a managed value after the build (plugins use it); false if a value
  // of that type is already managed.
  template <class T, class... Args> bool manage(Args &&...args) const {
    auto value = std::make_shared<T>(std::forward<Args>(args)...);
    return manage_erased(std::type_index(typeid(T)), std::shared_ptr<void>(value, value.get()));
  }
  // Adds `value` as the managed value of type T, which may be an interface
  // that the value implements; false if a value of type T is already managed.
  template <class T> bool manage_shared(std::shared_ptr<T> value) const {
    T *raw = value.get();
    return manage_erased(std::type_index(typeid(T)), std::shared_ptr<void>(std::move(value), raw));
  }

  [[nodiscard]] std::optional<Window> get_window(std::string_view label) const;
  [[nodiscard]] std::optional<TrayIcon> tray_by_id(std::string_view id) const;
  [[nodiscard]] std::optional<Monitor> monitor_from_point(PhysicalPoint point) const;
  [[nodiscard]] std::optional<Monitor> primary_monitor() const;
  [[nodiscard]] Result<PhysicalPoint> cursor_position() const;

  // Events to every web view, or to the web views of windows labelled
  // `label`. The name must be non-empty and made of letters, digits and
  // "-", "/", ":" or "_".
  Result<void> emit(std::string_view event, const Json &payload) const;
  Result<void> emit_to(std::string_view label, std::string_view event, const Json &payload) const;

  // Asks the loop to exit with `code`; run-event callbacks see it first.
  void exit(int code) const;

  // Runs `task` on the main thread: at once when called there, else posted.
  void run_on_main_thread(std::function<void()> task) const;
  // Runs `task` on the main thread and waits for it to finish.
  void run_on_main_thread_and_wait(const std::function<void()> &task) const;
  [[nodiscard]] bool on_main_thread() const;

  // Starts a detached thread; ends the process with "failed to spawn
  // thread" when the system cannot start one.
  void spawn(std::function<void()> task) const;

  // The process keeps out of docks, task bars and pagers.
  Result<void> set_accessory_policy() const;

  [[nodiscard]] const Clock &clock() const;
  [[nodiscard]] const AppContext &context() const;

  [[nodiscard]] const std::shared_ptr<detail::Runtime> &runtime() const { return runtime_; }

private:
  friend struct detail::HandleAccess;
  bool manage_erased(std::type_index type, std::shared_ptr<void> value) const;
  std::shared_ptr<detail::Runtime> runtime_;
};

using SetupStep = std::function<Result<void>(App &app)>;
using RunEventHandler = std::function<void(const AppHandle &app, RunEvent &event)>;

class App {
public:
  explicit App(std::shared_ptr<detail::Runtime> runtime);

  [[nodiscard]] AppHandle handle() const;
  // Runs the event loop on the calling thread, which becomes the main
  // thread: the setup step runs once when the loop is ready (a failure ends
  // the process with "Failed to setup app: " + the error), then every event
  // is handed to `on_event`. Returns the exit code once the loop has ended.
  int run(RunEventHandler on_event);

private:
  std::shared_ptr<detail::Runtime> runtime_;
};

class Builder {
public:
  explicit Builder(std::shared_ptr<Platform> platform);

  Builder &plugin(std::unique_ptr<Plugin> plugin);
  // One value per type, built in place; a second value of the same type is
  // ignored.
  template <class T, class... Args> Builder &manage(Args &&...args) {
    auto value = std::make_shared<T>(std::forward<Args>(args)...);
    manage_erased(std::type_index(typeid(T)), std::shared_ptr<void>(value, value.get()));
    return *this;
  }
  Builder &invoke_handler(CommandHandler handler);
  Builder &setup(SetupStep step);
  Builder &clock(std::shared_ptr<Clock> clock);

  // Builds the app with the compiled-in context and initialises the plugins
  // in registration order. Can be called once.
  [[nodiscard]] Result<App> build(AppContext context);

private:
  void manage_erased(std::type_index type, std::shared_ptr<void> value);
  std::shared_ptr<detail::Runtime> runtime_;
};

} // namespace shell
