#pragma once

// The shared core behind App, AppHandle and the handles. Private to the
// shell library.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "main_loop.hpp"
#include "shell/app.hpp"
#include "shell/menu.hpp"
#include "shell/platform.hpp"
#include "webview_host.hpp"

namespace shell::detail {

struct WindowCore {
  std::weak_ptr<Runtime> runtime;
  std::string label;
  // Main thread only; null once the window has been destroyed.
  std::unique_ptr<NativeWindow> native;
  std::vector<std::function<void(const WindowEvent &)>> listeners; // main thread only
};

struct MenuEntryCore {
  std::weak_ptr<Runtime> runtime;
  MenuEntryDefinition::Kind kind = MenuEntryDefinition::Kind::Item;
  std::string id;
  mutable std::mutex mutex; // guards the record and `native`
  std::string text;
  bool enabled = true;
  bool checked = false;
  std::shared_ptr<NativeMenuEntry> native; // set once the entry is in a built tray menu

  [[nodiscard]] MenuEntryDefinition definition() const;
};

struct MenuCore {
  std::vector<MenuEntry> entries;
};

struct TrayCore {
  std::weak_ptr<Runtime> runtime;
  std::string id;
  std::unique_ptr<NativeTray> native; // main thread only
  std::optional<Menu> menu;
};

struct Runtime {
  explicit Runtime(std::shared_ptr<Platform> platform);
  ~Runtime();
  Runtime(const Runtime &) = delete;
  Runtime &operator=(const Runtime &) = delete;

  std::weak_ptr<Runtime> self;
  std::shared_ptr<Platform> platform;
  std::shared_ptr<Clock> clock;
  MainLoop loop;
  Host host{*this};

  // Set up by the builder; read-only once built.
  std::vector<std::unique_ptr<Plugin>> plugins;
  CommandHandler command_handler;
  SetupStep setup_step;
  std::optional<AppContext> context;
  bool built = false;

  mutable std::mutex state_mutex;
  std::map<std::type_index, std::shared_ptr<void>> states;

  // Registries: changed on the main thread, read from any thread.
  mutable std::mutex registry_mutex;
  std::map<std::string, std::shared_ptr<WindowCore>, std::less<>> windows;
  std::map<std::string, std::shared_ptr<TrayCore>, std::less<>> trays;

  std::atomic<std::uint64_t> next_listener_id{1}; // ids of the pages' event listeners

  // Main thread only.
  RunEventHandler on_event;
  bool ran = false;
  bool exiting = false;
  int exit_code = 0;

  [[nodiscard]] AppHandle handle() const { return AppHandle(self.lock()); }
  [[nodiscard]] std::vector<std::shared_ptr<WindowCore>> window_cores() const;

  // Main thread: the run-event flow.
  void dispatch(RunEvent &event);
  void request_exit(std::optional<int> code);
  // Main thread: releases every native object.
  void release_natives();
};

// Runs `work` on the main thread and hands its result back.
template <class T> Result<T> on_main(Runtime &runtime, const std::function<Result<T>()> &work) {
  std::optional<Result<T>> result;
  if (!runtime.loop.run_and_wait([&] { result.emplace(work()); }))
    return fail("the event loop has ended");
  return std::move(*result);
}

// The runtime behind a weak reference, or an error once the app is gone.
[[nodiscard]] Result<std::shared_ptr<Runtime>> alive(const std::weak_ptr<Runtime> &runtime);

// Runs `work` on the native object of a window or tray core on the main
// thread; fails with `gone` when the native object is no more.
template <class T, class Core, class Work>
Result<T> on_native(const Core &core, const std::string &gone, Work &&work) {
  auto runtime = alive(core.runtime);
  if (!runtime)
    return std::unexpected(runtime.error());
  return on_main<T>(**runtime, [&]() -> Result<T> {
    if (!core.native)
      return fail(gone);
    return work(*core.native);
  });
}

} // namespace shell::detail
