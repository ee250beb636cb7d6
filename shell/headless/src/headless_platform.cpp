/*
 * HeadlessPlatform implements the platform on an in-memory DesktopState. Its creation methods
 * insert records and return fakes from headless_natives, and its test-facing setters and getters
 * seed or snapshot the state under its mutex. The fire_* and invoke methods replay desktop events
 * into the app through run_on_loop_and_wait, so handlers run on the thread that owns the default
 * GLib main context while the calling thread blocks until they finish. Callbacks and hosts are
 * copied out under the lock and called after it is released, so a handler can call back into the
 * fakes without relocking the non-recursive mutex.
 */
#include <glib.h>

#include "headless_natives.hpp"

namespace shell::headless {

// Call lives on this frame, and the wait below keeps the frame alive until the callback has set
// done.
void run_on_loop_and_wait(const std::function<void()> &task) {
  struct Call {
    const std::function<void()> *task;
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
  } call{&task, {}, {}, false};
  // g_main_context_invoke runs the callback at once when the calling thread
  // owns the context, else queues it for the owner.
  g_main_context_invoke(
      nullptr,
      [](gpointer data) -> gboolean {
        auto &c = *static_cast<Call *>(data);
        (*c.task)();
        // done is set under the mutex so the waiter's predicate sees it whether the task ran
        // inline or on another thread.
        const std::lock_guard lock(c.mutex);
        c.done = true;
        c.cv.notify_all();
        // G_SOURCE_REMOVE makes a queued source run once.
        return G_SOURCE_REMOVE;
      },
      &call);
  std::unique_lock lock(call.mutex);
  // The predicate returns at once when the task already ran inline.
  call.cv.wait(lock, [&] { return call.done; });
}

// The state is shared so the fakes handed out keep it alive after the platform is gone.
HeadlessPlatform::HeadlessPlatform() : state_(std::make_shared<State>()) {}

HeadlessPlatform::~HeadlessPlatform() = default;

void HeadlessPlatform::set_monitors(std::vector<Monitor> monitors,
                                    std::optional<std::size_t> primary) {
  const std::lock_guard lock(state_->mutex);
  state_->monitors = std::move(monitors);
  state_->primary = primary;
}

void HeadlessPlatform::set_cursor(PhysicalPoint point) {
  const std::lock_guard lock(state_->mutex);
  state_->cursor = point;
}

void HeadlessPlatform::set_tray_rect(std::optional<Rect> rect) {
  const std::lock_guard lock(state_->mutex);
  state_->tray_rect = rect;
}

Faults &HeadlessPlatform::faults() {
  return state_->faults;
}

// Returns a copy, so later changes do not alter what the test holds; a destroyed window still has
// its record, marked destroyed.
std::optional<WindowRecord> HeadlessPlatform::window(const std::string &label) const {
  const std::lock_guard lock(state_->mutex);
  const auto found = state_->windows.find(label);
  if (found == state_->windows.end())
    return std::nullopt;
  return found->second;
}

// insert_or_assign replaces a window's record, but the label is appended again, so recreating
// "main" lists it twice.
std::vector<std::string> HeadlessPlatform::window_labels() const {
  const std::lock_guard lock(state_->mutex);
  return state_->window_order;
}

std::optional<TrayRecord> HeadlessPlatform::tray(const std::string &id) const {
  const std::lock_guard lock(state_->mutex);
  const auto found = state_->trays.find(id);
  if (found == state_->trays.end())
    return std::nullopt;
  // The tray record is copied, then the current entries of its menu are attached by serial; at
  // throws if that serial has no menu.
  TrayRecord record = found->second.record;
  if (found->second.menu)
    record.menu = state_->menus.at(*found->second.menu);
  return record;
}

bool HeadlessPlatform::accessory_policy_set() const {
  const std::lock_guard lock(state_->mutex);
  return state_->accessory_policy;
}

std::vector<std::string> HeadlessPlatform::opened_urls() const {
  const std::lock_guard lock(state_->mutex);
  return state_->opened_urls;
}

bool HeadlessPlatform::autostart_enabled() const {
  const std::lock_guard lock(state_->mutex);
  return state_->autostart_enabled;
}

void HeadlessPlatform::set_autostart_enabled(bool enabled) {
  const std::lock_guard lock(state_->mutex);
  state_->autostart_enabled = enabled;
}

// The handler is copied out under the lock and called without it. The copy keeps the function
// alive even if the handler drops the tray, whose destructor clears the callbacks. An unknown id
// or cleared callbacks deliver nothing.
void HeadlessPlatform::fire_tray_event(const std::string &id, const TrayIconEvent &event) {
  run_on_loop_and_wait([&] {
    std::function<void(const TrayIconEvent &)> handler;
    {
      const std::lock_guard lock(state_->mutex);
      if (const auto found = state_->trays.find(id); found != state_->trays.end())
        handler = found->second.callbacks.on_icon_event;
    }
    if (handler)
      handler(event);
  });
}

// The entry id is passed through without checking that the tray's menu has such an entry.
void HeadlessPlatform::fire_menu_event(const std::string &tray_id, const std::string &entry_id) {
  run_on_loop_and_wait([&] {
    std::function<void(const MenuEvent &)> handler;
    {
      const std::lock_guard lock(state_->mutex);
      if (const auto found = state_->trays.find(tray_id); found != state_->trays.end())
        handler = found->second.callbacks.on_menu_event;
    }
    if (handler)
      handler(MenuEvent{entry_id});
  });
}

// Only labels with a live host get events. CloseRequested reaches the host, then the window is
// marked destroyed and hidden and the host receives a Destroyed. A Destroyed passed in is not sent
// first, so the host sees it exactly once.
void HeadlessPlatform::fire_window_event(const std::string &label, WindowEvent event) {
  run_on_loop_and_wait([&] {
    WebviewHost *host = host_of(*state_, label);
    if (!host)
      return;
    if (event.kind != WindowEvent::Kind::Destroyed)
      host->on_window_event(label, event);
    if (event.kind == WindowEvent::Kind::CloseRequested ||
        event.kind == WindowEvent::Kind::Destroyed) {
      {
        const std::lock_guard lock(state_->mutex);
        state_->windows.at(label).destroyed = true;
        state_->windows.at(label).visible = false;
        // The host is removed before the Destroyed callback, so code reacting to it finds no live
        // host under the label; the local pointer still reaches it.
        state_->hosts.erase(label);
      }
      host->on_window_event(label, WindowEvent{WindowEvent::Kind::Destroyed});
    }
  });
}

// An unknown label is ignored; this writes state directly without going through the loop.
void HeadlessPlatform::set_window_focused(const std::string &label, bool focused) {
  const std::lock_guard lock(state_->mutex);
  if (const auto found = state_->windows.find(label); found != state_->windows.end())
    found->second.focused = focused;
}

std::future<std::pair<bool, Json>> HeadlessPlatform::invoke(const std::string &label,
                                                            const std::string &command, Json args,
                                                            bool local) {
  // The promise is shared with the reply callback, which the host may call after this method has
  // returned; the host must call it exactly once or the future never becomes ready.
  auto answer = std::make_shared<std::promise<std::pair<bool, Json>>>();
  auto future = answer->get_future();
  run_on_loop_and_wait([&] {
    WebviewHost *host = host_of(*state_, label);
    if (!host) {
      answer->set_value({false, "no window labelled `" + label + "`"});
      return;
    }
    const Json message = {{"cmd", command}, {"args", std::move(args)}};
    host->on_invoke(label, local, message, [answer](bool ok, Json value) {
      answer->set_value({ok, std::move(value)});
    });
  });
  return future;
}

std::future<std::pair<bool, Json>>
HeadlessPlatform::invoke_bytes(const std::string &label, const std::string &command, Bytes body) {
  // Each byte becomes a JSON number, so the body {1, 2} is sent as an object whose
  // bytes_payload_key holds [1, 2].
  Json bytes = Json::array();
  for (const auto byte : body)
    bytes.push_back(byte);
  return invoke(label, command, Json{{std::string(bytes_payload_key), std::move(bytes)}});
}

std::optional<WebviewHost::ServedAsset> HeadlessPlatform::serve(const std::string &label,
                                                                const std::string &path) const {
  WebviewHost *host = host_of(*state_, label);
  // Serving reads only the app's constant context: any thread will do.
  return host ? host->serve(path) : std::nullopt;
}

// Beyond the fail_initialize check there is nothing to set up.
Result<void> HeadlessPlatform::initialize(const AppContext &) {
  const std::lock_guard lock(state_->mutex);
  if (state_->faults.fail_initialize)
    return fail("cannot open the display");
  return {};
}

void HeadlessPlatform::set_accessory_policy() {
  const std::lock_guard lock(state_->mutex);
  state_->accessory_policy = true;
}

Result<std::unique_ptr<NativeWindow>>
HeadlessPlatform::create_window(const WindowAttributes &attributes, WebviewHost &host) {
  const std::lock_guard lock(state_->mutex);
  // A failing build is checked before anything is stored, so it leaves no record, no order entry
  // and no host.
  if (state_->faults.fail_window_build.contains(attributes.label))
    return fail("failed to build window `" + attributes.label + "`");
  WindowRecord record;
  record.attributes = attributes;
  record.visible = attributes.visible;
  // The scale factor comes from the primary monitor only when its index is in range; a primary of
  // 1 with one monitor keeps the record's default.
  if (state_->primary && *state_->primary < state_->monitors.size())
    record.scale_factor = state_->monitors[*state_->primary].scale_factor;
  state_->windows.insert_or_assign(attributes.label, std::move(record));
  state_->window_order.push_back(attributes.label);
  // Only the address is stored, so the host must outlive the window or its destroy event.
  state_->hosts[attributes.label] = &host;
  return make_window(state_, attributes.label);
}

Result<std::unique_ptr<NativeMenu>>
HeadlessPlatform::create_menu(const std::vector<MenuEntryDefinition> &entries) {
  const std::lock_guard lock(state_->mutex);
  // Serials start at 0 and grow by one per menu, so a serial never names two menus; creating a
  // menu cannot fail.
  const int serial = state_->next_menu++;
  auto &records = state_->menus[serial];
  for (const auto &definition : entries)
    records.push_back(MenuEntryRecord{definition});
  return make_menu(state_, serial);
}

Result<std::unique_ptr<NativeTray>> HeadlessPlatform::create_tray(const TrayAttributes &attributes,
                                                                  std::unique_ptr<NativeMenu> menu,
                                                                  TrayCallbacks callbacks) {
  const std::lock_guard lock(state_->mutex);
  // Checked first, so a failing build stores no tray and the moved-in callbacks are dropped with
  // the arguments.
  if (state_->faults.fail_tray_build)
    return fail("failed to build tray icon `" + attributes.id + "`");
  TrayState tray;
  tray.record.attributes = attributes;
  tray.record.tooltips.push_back(attributes.tooltip);
  if (menu)
    tray.menu = menu_serial(*menu);
  tray.callbacks = std::move(callbacks);
  // A tray with the same id replaces the earlier one, callbacks included.
  state_->trays.insert_or_assign(attributes.id, std::move(tray));
  return make_tray(state_, attributes.id);
}

std::optional<Monitor> HeadlessPlatform::monitor_from_point(PhysicalPoint point) const {
  const std::lock_guard lock(state_->mutex);
  for (const auto &monitor : state_->monitors) {
    const auto &b = monitor.bounds;
    // Bounds are half-open and the first listed monitor wins on overlap: with x = 0 and width =
    // 1920, x = 1919.5 is inside and 1920 is not.
    if (point.x >= b.x && point.y >= b.y && point.x < b.x + static_cast<double>(b.width) &&
        point.y < b.y + static_cast<double>(b.height))
      return monitor;
  }
  return std::nullopt;
}

std::optional<Monitor> HeadlessPlatform::primary_monitor() const {
  const std::lock_guard lock(state_->mutex);
  // A primary index that is unset or out of range reports no primary monitor.
  if (!state_->primary || *state_->primary >= state_->monitors.size())
    return std::nullopt;
  return state_->monitors[*state_->primary];
}

Result<PhysicalPoint> HeadlessPlatform::cursor_position() const {
  const std::lock_guard lock(state_->mutex);
  if (state_->faults.fail_cursor)
    return fail("cursor position unavailable");
  return state_->cursor;
}

// The configuration and context are ignored; every autostart fake shares one flag.
std::shared_ptr<AutostartBackend> HeadlessPlatform::make_autostart(const AutostartConfig &,
                                                                   const AppContext &) {
  return make_autostart_fake(state_);
}

std::shared_ptr<OpenerBackend> HeadlessPlatform::make_opener() {
  return make_opener_fake(state_);
}

} // namespace shell::headless
