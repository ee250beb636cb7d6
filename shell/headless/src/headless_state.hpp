#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/headless/platform.hpp"

namespace shell::headless {

struct TrayState {
  TrayRecord record;
  std::optional<int> menu; // serial of its menu
  TrayCallbacks callbacks;
};

// Everything the fake desktop knows, behind one lock.
struct DesktopState {
  mutable std::mutex mutex;
  std::vector<Monitor> monitors;
  std::optional<std::size_t> primary;
  PhysicalPoint cursor;
  std::optional<Rect> tray_rect;
  Faults faults;
  std::map<std::string, WindowRecord> windows;
  std::vector<std::string> window_order;
  std::map<std::string, WebviewHost *> hosts; // of live windows
  std::map<std::string, TrayState> trays;
  std::map<int, std::vector<MenuEntryRecord>> menus;
  int next_menu = 0;
  bool accessory_policy = false;
  std::vector<std::string> opened_urls;
  bool autostart_enabled = false;
};

struct HeadlessPlatform::State : DesktopState {};

// The web view host of the live window `label`, or null.
[[nodiscard]] inline WebviewHost *host_of(DesktopState &state, const std::string &label) {
  const std::lock_guard lock(state.mutex);
  const auto found = state.hosts.find(label);
  return found == state.hosts.end() ? nullptr : found->second;
}

// Runs `task` on the thread that owns the default main context, at once when
// that is the calling thread, and waits for it.
void run_on_loop_and_wait(const std::function<void()> &task);

} // namespace shell::headless
