/*
 * AppHandle is a shared reference to the Runtime, through which application code reaches windows,
 * trays, monitors, events and the main loop. Registry lookups take registry_mutex and work from
 * any thread. Platform queries are carried to the main thread with run_and_wait or on_main, and
 * the caller blocks until they finish. exit, and run_on_main_thread called off the main thread,
 * only post work and return at once.
 */
#include <system_error>
#include <thread>

#include "event_name.hpp"
#include "runtime.hpp"
#include "shell/fatal.hpp"

namespace shell {

using detail::on_main;

AppHandle::AppHandle(std::shared_ptr<detail::Runtime> runtime) : runtime_(std::move(runtime)) {}

std::optional<Window> AppHandle::get_window(std::string_view label) const {
  const std::lock_guard lock(runtime_->registry_mutex);
  const auto found = runtime_->windows.find(label);
  if (found == runtime_->windows.end())
    return std::nullopt;
  return Window(found->second);
}

std::optional<TrayIcon> AppHandle::tray_by_id(std::string_view id) const {
  const std::lock_guard lock(runtime_->registry_mutex);
  const auto found = runtime_->trays.find(id);
  if (found == runtime_->trays.end())
    return std::nullopt;
  return TrayIcon(found->second);
}

std::optional<Monitor> AppHandle::monitor_from_point(PhysicalPoint point) const {
  std::optional<Monitor> monitor;
  // If the loop has already ended, run_and_wait does not run the lambda and the result stays
  // empty.
  runtime_->loop.run_and_wait([&] { monitor = runtime_->platform->monitor_from_point(point); });
  return monitor;
}

std::optional<Monitor> AppHandle::primary_monitor() const {
  std::optional<Monitor> monitor;
  runtime_->loop.run_and_wait([&] { monitor = runtime_->platform->primary_monitor(); });
  return monitor;
}

Result<PhysicalPoint> AppHandle::cursor_position() const {
  return on_main<PhysicalPoint>(*runtime_, [&] { return runtime_->platform->cursor_position(); });
}

namespace {
// Delivers to the windows that `wanted` picks; the first failure is reported
// after every window had its turn.
Result<void> deliver(detail::Runtime &runtime, std::string_view event, const Json &payload,
                     const std::function<bool(const detail::WindowCore &)> &wanted) {
  // The name is checked before any window is touched, so a bad name reaches no window.
  if (auto valid = detail::check_event_name(event); !valid)
    return valid;
  // The cores are gathered on the calling thread; delivery to them then happens on the main
  // thread.
  const auto cores = runtime.window_cores();
  return on_main<void>(runtime, [&]() -> Result<void> {
    Result<void> outcome;
    for (const auto &core : cores) {
      // Windows without a native view are skipped and never count as a failure.
      if (!core->native || !wanted(*core))
        continue;
      if (auto sent = core->native->deliver_event(event, payload); !sent && outcome)
        outcome = std::move(sent);
    }
    return outcome;
  });
}
} // namespace

Result<void> AppHandle::emit(std::string_view event, const Json &payload) const {
  return deliver(*runtime_, event, payload, [](const detail::WindowCore &) { return true; });
}

Result<void> AppHandle::emit_to(std::string_view label, std::string_view event,
                                const Json &payload) const {
  // A label that matches no window sends nothing and still returns success.
  return deliver(*runtime_, event, payload,
                 [label](const detail::WindowCore &core) { return core.label == label; });
}

void AppHandle::exit(int code) const {
  // Exit is always posted, even from the main thread. The task holds only a weak pointer, so it
  // does nothing if the runtime is gone by then.
  runtime_->loop.post([weak = runtime_->self, code] {
    if (auto runtime = weak.lock())
      runtime->request_exit(code);
  });
}

void AppHandle::run_on_main_thread(std::function<void()> task) const {
  // On the main thread the task runs before this call returns. Elsewhere it is queued, and it is
  // not run if the loop has already ended.
  if (runtime_->loop.on_main_thread())
    task();
  else
    runtime_->loop.post(std::move(task));
}

void AppHandle::run_on_main_thread_and_wait(const std::function<void()> &task) const {
  runtime_->loop.run_and_wait(task);
}

bool AppHandle::on_main_thread() const {
  return runtime_->loop.on_main_thread();
}

void AppHandle::spawn(std::function<void()> task) const {
  try {
    // The thread is detached and never joined, so the task must not rely on anything it captured
    // by reference outliving this call.
    std::thread(std::move(task)).detach();
  } catch (const std::system_error &) {
    fatal("failed to spawn thread");
  }
}

const Clock &AppHandle::clock() const {
  return *runtime_->clock;
}

const AppContext &AppHandle::context() const {
  // The context is set by Builder::build, so calling this any earlier aborts the process.
  if (!runtime_->context)
    fatal("context() called before build()");
  return *runtime_->context;
}

Result<void> AppHandle::set_accessory_policy() const {
  return on_main<void>(*runtime_, [&]() -> Result<void> {
    runtime_->platform->set_accessory_policy();
    return {};
  });
}

} // namespace shell
