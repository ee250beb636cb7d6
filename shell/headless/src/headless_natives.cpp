/*
 * Fake native windows, menus, menu entries, tray icons, autostart and URL opener objects that
 * change no real desktop; each reads and writes the shared DesktopState instead. Each object holds
 * only the state pointer and a key (window label, menu serial and entry index, tray id). Each call
 * takes the state's one mutex, looks up the record by that key, and applies the change or answers
 * from the record. Flags in the state's faults make chosen calls return an error, and window
 * changes also append a readable call string to the record's call log.
 */
#include "headless_natives.hpp"

#include <sstream>

namespace shell::headless {

namespace {

// A call as a test reads it: "set_position 10 20".
template <class... Args> std::string words(std::string_view call, const Args &...args) {
  std::ostringstream out;
  out << call;
  ((out << ' ' << args), ...);
  return out.str();
}

std::string_view backdrop_name(Backdrop backdrop) {
  // Every value other than Glass is named "popover", not only Popover itself.
  return backdrop == Backdrop::Glass ? "glass" : "popover";
}

// Mutations go through change, which logs the call, and reads go through query, which logs
// nothing; both look up the record by label under the lock.
class HeadlessWindow final : public NativeWindow {
public:
  HeadlessWindow(StatePtr state, std::string label)
      : state_(std::move(state)), label_(std::move(label)) {}

  Result<void> show() override {
    // Because change logs first, a show that fails on fail_show still leaves "show" in the log
    // while visible stays unchanged; focus follows only when the window's attributes asked for it.
    return change("show", [](WindowRecord &w, const Faults &faults) -> Result<void> {
      if (faults.fail_show)
        return fail("show failed");
      w.visible = true;
      if (w.attributes.focused)
        w.focused = true;
      return {};
    });
  }
  Result<void> hide() override {
    // Hiding also clears focus, so a hidden window reports unfocused until show or set_focus sets
    // it again.
    return change("hide", [](WindowRecord &w, const Faults &) -> Result<void> {
      w.visible = false;
      w.focused = false;
      return {};
    });
  }
  Result<void> set_focus() override {
    // Visibility is not checked, so a hidden window can be marked focused.
    return change("set_focus", [](WindowRecord &w, const Faults &) -> Result<void> {
      w.focused = true;
      return {};
    });
  }
  [[nodiscard]] Result<bool> is_visible() const override {
    return query([](const WindowRecord &w, const Faults &faults) -> Result<bool> {
      if (faults.fail_visibility_query)
        return fail("visibility query failed");
      return w.visible;
    });
  }
  [[nodiscard]] Result<bool> is_focused() const override {
    return query([](const WindowRecord &w, const Faults &faults) -> Result<bool> {
      if (faults.fail_focus_query)
        return fail("focus query failed");
      return w.focused;
    });
  }
  [[nodiscard]] Result<double> scale_factor() const override {
    return query([](const WindowRecord &w, const Faults &faults) -> Result<double> {
      if (faults.fail_scale_factor)
        return fail("scale factor query failed");
      return w.scale_factor;
    });
  }
  Result<void> set_position(PhysicalPosition position) override {
    return change(words("set_position", position.x, position.y),
                  [&](WindowRecord &w, const Faults &) -> Result<void> {
                    w.position = position;
                    return {};
                  });
  }
  Result<void> set_ignore_cursor_events(bool ignore) override {
    return change(words("set_ignore_cursor_events", ignore ? "true" : "false"),
                  [&](WindowRecord &w, const Faults &) -> Result<void> {
                    w.ignores_cursor = ignore;
                    return {};
                  });
  }
  Result<void> apply_backdrop(Backdrop backdrop, double corner_radius) override {
    return change(words("apply_backdrop", backdrop_name(backdrop), corner_radius),
                  [&](WindowRecord &w, const Faults &faults) -> Result<void> {
                    // Only Glass can fail. A failed backdrop is logged as a call but not appended,
                    // so backdrops holds each successful application in order, repeats included.
                    if (backdrop == Backdrop::Glass && faults.fail_glass)
                      return fail("no glass material here");
                    w.backdrops.push_back(backdrop);
                    return {};
                  });
  }
  Result<void> deliver_event(std::string_view name, const Json &payload) override {
    const std::lock_guard lock(state_->mutex);
    // This call is neither logged nor subject to a fault; at throws std::out_of_range when the
    // label has no record.
    state_->windows.at(label_).events.emplace_back(std::string(name), payload);
    return {};
  }

private:
  // Every call is recorded, whether the change then fails or not.
  template <class F> Result<void> change(std::string call, F &&apply) {
    const std::lock_guard lock(state_->mutex);
    // at throws std::out_of_range for an unknown label; a destroy event only marks the record, so
    // the lookup still succeeds afterwards.
    WindowRecord &record = state_->windows.at(label_);
    record.calls.push_back(std::move(call));
    // apply gets the faults while the lock is still held, so its fault check and its mutation
    // happen as one step relative to other readers of the state.
    return apply(record, state_->faults);
  }
  template <class F>
  std::invoke_result_t<F, const WindowRecord &, const Faults &> query(F &&read) const {
    const std::lock_guard lock(state_->mutex);
    return read(state_->windows.at(label_), state_->faults);
  }

  StatePtr state_;
  std::string label_;
};

// The entry is addressed by menu serial and position in that menu's vector, which create_menu
// fills once in definition order.
class HeadlessMenuEntry final : public NativeMenuEntry {
public:
  HeadlessMenuEntry(StatePtr state, int menu, std::size_t index)
      : state_(std::move(state)), menu_(menu), index_(index) {}

  Result<void> set_text(std::string_view text) override {
    return change([&](MenuEntryDefinition &definition) { definition.text = text; });
  }
  Result<void> set_checked(bool checked) override {
    return change([&](MenuEntryDefinition &definition) { definition.checked = checked; });
  }

private:
  template <class F> Result<void> change(F &&apply) {
    const std::lock_guard lock(state_->mutex);
    // The fault is checked before any change, so a failing set_text or set_checked leaves the
    // definition untouched; entry changes are not logged.
    if (state_->faults.fail_menu_entry)
      return fail("menu entry change failed");
    // Either at throws std::out_of_range on an unknown serial or index.
    apply(state_->menus.at(menu_).at(index_).definition);
    return {};
  }

  StatePtr state_;
  int menu_;
  std::size_t index_;
};

class HeadlessMenu final : public NativeMenu {
public:
  HeadlessMenu(StatePtr state, int serial) : state_(std::move(state)), serial_(serial) {}

  [[nodiscard]] std::shared_ptr<NativeMenuEntry> entry(std::string_view id) override {
    const std::lock_guard lock(state_->mutex);
    const auto &entries = state_->menus.at(serial_);
    // Linear search where separators never match even if their id does, and the first of any
    // duplicate ids wins; each match yields a new entry object over the same record.
    for (std::size_t index = 0; index < entries.size(); ++index) {
      const auto &definition = entries[index].definition;
      if (definition.kind != MenuEntryDefinition::Kind::Separator && definition.id == id)
        return std::make_shared<HeadlessMenuEntry>(state_, serial_, index);
    }
    return nullptr;
  }
  [[nodiscard]] int serial() const { return serial_; }

private:
  StatePtr state_;
  int serial_;
};

class HeadlessTray final : public NativeTray {
public:
  HeadlessTray(StatePtr state, std::string id) : state_(std::move(state)), id_(std::move(id)) {}
  // The record stays for the test to read; the callbacks go with the icon,
  // as a real tray's do, so that nothing of the app outlives it here.
  ~HeadlessTray() override {
    const std::lock_guard lock(state_->mutex);
    if (const auto found = state_->trays.find(id_); found != state_->trays.end())
      found->second.callbacks = {};
  }
  // Each copy's destructor would clear the callbacks, so a copy dying early would cut off the live
  // icon's handlers.
  HeadlessTray(const HeadlessTray &) = delete;
  HeadlessTray &operator=(const HeadlessTray &) = delete;

  Result<void> set_tooltip(std::string_view text) override {
    const std::lock_guard lock(state_->mutex);
    TrayRecord &record = state_->trays.at(id_).record;
    // The current tooltip sits in the attributes and every value is appended to a history;
    // create_tray seeds that history, so one set_tooltip leaves two entries.
    record.attributes.tooltip = text;
    record.tooltips.emplace_back(text);
    return {};
  }
  [[nodiscard]] Result<std::optional<Rect>> rect() const override {
    const std::lock_guard lock(state_->mutex);
    // All trays share the one tray_rect set through set_tray_rect, nullopt until a test sets one.
    if (state_->faults.fail_tray_rect)
      return fail("tray rectangle query failed");
    return state_->tray_rect;
  }

private:
  StatePtr state_;
  std::string id_;
};

class AutostartFake final : public AutostartBackend {
public:
  explicit AutostartFake(StatePtr state) : state_(std::move(state)) {}

  [[nodiscard]] Result<bool> is_enabled() override {
    const std::lock_guard lock(state_->mutex);
    if (state_->faults.fail_autostart_query)
      return fail("autostart query failed");
    return state_->autostart_enabled;
  }
  Result<void> enable() override { return change(true); }
  Result<void> disable() override { return change(false); }

private:
  Result<void> change(bool enabled) {
    const std::lock_guard lock(state_->mutex);
    // A failed change leaves the flag as it was.
    if (state_->faults.fail_autostart_change)
      return fail("autostart change failed");
    state_->autostart_enabled = enabled;
    return {};
  }

  StatePtr state_;
};

class OpenerFake final : public OpenerBackend {
public:
  explicit OpenerFake(StatePtr state) : state_(std::move(state)) {}

  Result<void> open_url(std::string_view url) override {
    const std::lock_guard lock(state_->mutex);
    if (state_->faults.fail_open_url)
      return fail("failed to open url");
    // URLs are kept in call order with duplicates; a failed open records nothing.
    state_->opened_urls.emplace_back(url);
    return {};
  }

private:
  StatePtr state_;
};

} // namespace

std::unique_ptr<NativeWindow> make_window(StatePtr state, std::string label) {
  return std::make_unique<HeadlessWindow>(std::move(state), std::move(label));
}

std::unique_ptr<NativeMenu> make_menu(StatePtr state, int serial) {
  return std::make_unique<HeadlessMenu>(std::move(state), serial);
}

// Precondition: menu must be a HeadlessMenu, as every menu from make_menu is; the static_cast does
// no check.
int menu_serial(const NativeMenu &menu) {
  return static_cast<const HeadlessMenu &>(menu).serial();
}

std::unique_ptr<NativeTray> make_tray(StatePtr state, std::string id) {
  return std::make_unique<HeadlessTray>(std::move(state), std::move(id));
}

// Each call returns a new object, but all of them act on the same autostart flag in the shared
// state.
std::shared_ptr<AutostartBackend> make_autostart_fake(StatePtr state) {
  return std::make_shared<AutostartFake>(std::move(state));
}

std::shared_ptr<OpenerBackend> make_opener_fake(StatePtr state) {
  return std::make_shared<OpenerFake>(std::move(state));
}

} // namespace shell::headless
