#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "shell/clock.hpp"
#include "shell/geometry.hpp"
#include "shell/json.hpp"
#include "shell/menu.hpp"

namespace radio_velmora_tray {

// A value behind a mutex of its own. The lock is held only to copy the value
// out or to replace it, so no caller can hold it while it waits for anything.
// A failing lock throws out of a noexcept function and so ends the process.
template <class T> class Guarded {
public:
  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}

  [[nodiscard]] T get() const noexcept {
    std::lock_guard lock(mutex_);
    return value_;
  }
  void set(T value) noexcept {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }
  // Runs `f` on the value under the lock; `f` must not wait for the main
  // thread unless the caller is the main thread.
  template <class F> decltype(auto) with(F &&f) noexcept {
    std::lock_guard lock(mutex_);
    return std::forward<F>(f)(value_);
  }

private:
  mutable std::mutex mutex_;
  T value_{};
};

// The tray menu entries whose text or check mark changes after setup.
struct MenuItems {
  shell::MenuItem toggle_window;
  shell::MenuItem toggle_play;
  shell::CheckMenuItem autostart;
};

// The application's one shared state. Each field is guarded on its own and
// no code path holds two of its locks at once.
struct AppState {
  Guarded<std::optional<shell::Rect>> tray_rect;
  Guarded<std::optional<shell::Clock::TimePoint>> last_blur_hide;
  Guarded<shell::Json> current_metadata;
  Guarded<std::string> last_notified_text;
  std::atomic<std::uint64_t> hover_generation{0};
  std::atomic<std::uint64_t> notification_generation{0};
  Guarded<std::optional<MenuItems>> menu_items;
  std::atomic<bool> is_playing{false};
};

} // namespace radio_velmora_tray
