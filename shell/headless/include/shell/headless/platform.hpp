#pragma once

// An in-memory desktop for tests: windows, web views, tray, menus, monitors
// and pointer that a test drives and inspects. It runs on the same GLib main
// loop as the real backend, so threads and the main-thread hand-off behave as
// in the program. Inspection and driving calls are thread-safe.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "shell/clock.hpp"
#include "shell/ipc.hpp"
#include "shell/platform.hpp"

namespace shell::headless {

// What a test can see of one window.
struct WindowRecord {
  WindowAttributes attributes;
  bool visible = false;
  bool focused = false;
  bool ignores_cursor = false;
  double scale_factor = 1.0;
  std::optional<PhysicalPosition> position;
  std::vector<Backdrop> backdrops; // applied backdrops, in order
  std::vector<std::string> calls;  // "show", "hide", "set_focus", "set_position x y", ...
  std::vector<std::pair<std::string, Json>> events; // delivered page events
  bool destroyed = false;                           // closed or destroyed by a test
};

struct MenuEntryRecord {
  MenuEntryDefinition definition; // text and checked follow set_text / set_checked
};

struct TrayRecord {
  TrayAttributes attributes; // tooltip follows set_tooltip
  std::vector<MenuEntryRecord> menu;
  std::vector<std::string> tooltips; // every tooltip set, in order
};

// Failure switches a test can set.
struct Faults {
  bool fail_initialize = false;            // as a desktop that cannot be reached
  std::set<std::string> fail_window_build; // labels whose build fails
  bool fail_show = false;
  bool fail_glass = false; // as on desktops without the newest glass material
  bool fail_visibility_query = false;
  bool fail_focus_query = false;
  bool fail_scale_factor = false;
  bool fail_cursor = false;
  bool fail_tray_rect = false;
  bool fail_menu_entry = false;
  bool fail_tray_build = false;
  bool fail_autostart_query = false;
  bool fail_autostart_change = false;
  bool fail_open_url = false;
};

class HeadlessPlatform final : public Platform {
public:
  HeadlessPlatform();
  ~HeadlessPlatform() override;

  // Desktop set-up.
  void set_monitors(std::vector<Monitor> monitors, std::optional<std::size_t> primary);
  void set_cursor(PhysicalPoint point);
  void set_tray_rect(std::optional<Rect> rect);
  Faults &faults(); // change only while no app call runs concurrently

  // Inspection (copies).
  [[nodiscard]] std::optional<WindowRecord> window(const std::string &label) const;
  [[nodiscard]] std::vector<std::string> window_labels() const; // in creation order
  [[nodiscard]] std::optional<TrayRecord> tray(const std::string &id) const;
  [[nodiscard]] bool accessory_policy_set() const;
  [[nodiscard]] std::vector<std::string> opened_urls() const;
  [[nodiscard]] bool autostart_enabled() const;
  void set_autostart_enabled(bool enabled);

  // Driving: each runs on the main thread and waits for it.
  void fire_tray_event(const std::string &id, const TrayIconEvent &event);
  void fire_menu_event(const std::string &tray_id, const std::string &entry_id);
  // A CloseRequested event is followed by the close that nothing
  // intercepts: the window is destroyed and Destroyed is reported.
  void fire_window_event(const std::string &label, WindowEvent event);
  void set_window_focused(const std::string &label, bool focused); // no event
  // A page of window `label` invokes `command`: resolves to {ok, value}.
  // `local` false makes the page remote content.
  std::future<std::pair<bool, Json>> invoke(const std::string &label, const std::string &command,
                                            Json args, bool local = true);
  std::future<std::pair<bool, Json>> invoke_bytes(const std::string &label,
                                                  const std::string &command, Bytes body);
  // What a page of window `label` gets when it loads `path` of the app's
  // own scheme; none for an unknown asset or window.
  [[nodiscard]] std::optional<WebviewHost::ServedAsset> serve(const std::string &label,
                                                              const std::string &path) const;

  // Platform
  Result<void> initialize(const AppContext &context) override;
  void set_accessory_policy() override;
  Result<std::unique_ptr<NativeWindow>> create_window(const WindowAttributes &attributes,
                                                      WebviewHost &host) override;
  Result<std::unique_ptr<NativeMenu>>
  create_menu(const std::vector<MenuEntryDefinition> &entries) override;
  Result<std::unique_ptr<NativeTray>> create_tray(const TrayAttributes &attributes,
                                                  std::unique_ptr<NativeMenu> menu,
                                                  TrayCallbacks callbacks) override;
  [[nodiscard]] std::optional<Monitor> monitor_from_point(PhysicalPoint point) const override;
  [[nodiscard]] std::optional<Monitor> primary_monitor() const override;
  [[nodiscard]] Result<PhysicalPoint> cursor_position() const override;
  [[nodiscard]] std::shared_ptr<AutostartBackend>
  make_autostart(const AutostartConfig &config, const AppContext &context) override;
  [[nodiscard]] std::shared_ptr<OpenerBackend> make_opener() override;

private:
  struct State;
  std::shared_ptr<State> state_;
};

// A clock that only moves when a test advances it. Sleepers wake when the
// time they wait for is reached.
class ManualClock final : public Clock {
public:
  [[nodiscard]] TimePoint now() const override;
  void sleep_for(Duration d) const override;

  void advance(Duration d);
  // Waits (real time, bounded by `timeout`) until at least `count` threads
  // are asleep on this clock; false on time-out.
  bool wait_for_sleepers(std::size_t count, std::chrono::milliseconds timeout) const;
  [[nodiscard]] std::size_t sleepers() const;

private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  TimePoint now_{};
  mutable std::size_t sleepers_ = 0;
};

} // namespace shell::headless
