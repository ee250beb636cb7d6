/*
 * The runtime's run-event flow and teardown. Each event goes to every plugin in turn, then to the
 * app's handler. An exit request that none of them prevents records the exit code, sends an Exit
 * event and quits the loop.
 */
#include "runtime.hpp"

#include "shell/fatal.hpp"

namespace shell::detail {

MenuEntryDefinition MenuEntryCore::definition() const {
  const std::lock_guard lock(mutex);
  return MenuEntryDefinition{kind, id, text, enabled, checked};
}

Runtime::Runtime(std::shared_ptr<Platform> backend)
    : platform(std::move(backend)), clock(system_clock()) {
  if (!platform)
    fatal("shell::Builder needs a platform");
}

Runtime::~Runtime() {
  release_natives();
}

std::vector<std::shared_ptr<WindowCore>> Runtime::window_cores() const {
  const std::lock_guard lock(registry_mutex);
  std::vector<std::shared_ptr<WindowCore>> cores;
  for (const auto &entry : windows)
    cores.push_back(entry.second);
  return cores;
}

void Runtime::dispatch(RunEvent &event) {
  const AppHandle app = handle();
  for (const auto &plugin : plugins)
    plugin->on_run_event(app, event);
  if (on_event)
    on_event(app, event);
}

void Runtime::request_exit(std::optional<int> code) {
  // Once an exit has been accepted, further requests do nothing, including ones made from the Exit
  // handlers.
  if (exiting)
    return;
  RunEvent requested(RunEvent::Kind::ExitRequested, code);
  dispatch(requested);
  if (requested.exit_prevented())
    return;
  exiting = true;
  // No code given means exit code 0.
  exit_code = code.value_or(0);
  RunEvent exit(RunEvent::Kind::Exit, exit_code);
  dispatch(exit);
  loop.quit();
}

void Runtime::release_natives() {
  std::map<std::string, std::shared_ptr<WindowCore>, std::less<>> released_windows;
  std::map<std::string, std::shared_ptr<TrayCore>, std::less<>> released_trays;
  {
    const std::lock_guard lock(registry_mutex);
    // The registries are emptied under the lock, and the native objects are destroyed outside it,
    // so their destructors run without registry_mutex held.
    released_windows.swap(windows);
    released_trays.swap(trays);
  }
  for (auto &[label, core] : released_windows)
    core->native.reset();
  for (auto &[id, core] : released_trays) {
    if (core->menu) {
      for (const auto &entry : core->menu->entries())
        std::visit(
            [](const auto &item) {
              // Each entry's native is cleared under that entry's mutex because change_entry reads
              // it from other threads. The entries go before their tray.
              const std::lock_guard lock(item.core()->mutex);
              item.core()->native.reset();
            },
            entry);
    }
    core->native.reset();
  }
}

Result<std::shared_ptr<Runtime>> alive(const std::weak_ptr<Runtime> &runtime) {
  if (auto strong = runtime.lock())
    return strong;
  return fail("the app has ended");
}

} // namespace shell::detail
