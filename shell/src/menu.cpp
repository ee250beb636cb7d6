/*
 * Menu entry handles (plain item, check item, separator) and menus, each a thin wrapper over a
 * shared record, so copies of a handle see each other's changes. Reads take the record's mutex. A
 * change first updates the record under that lock, then forwards it to the native entry on the
 * main thread, but only once a built tray menu has attached one. A Menu only holds its entries, in
 * the order given.
 */
#include "app_access.hpp"

namespace shell {

namespace {

// The runtime is held weakly, so an entry never keeps the app alive. `native` stays null until a
// tray built with this entry binds it.
std::shared_ptr<detail::MenuEntryCore> make_entry(const AppHandle &app,
                                                  MenuEntryDefinition definition) {
  auto core = std::make_shared<detail::MenuEntryCore>();
  core->runtime = detail::runtime_of(app);
  core->kind = definition.kind;
  core->id = std::move(definition.id);
  core->text = std::move(definition.text);
  core->enabled = definition.enabled;
  core->checked = definition.checked;
  return core;
}

// Changes the record, then the shown entry on the main thread. No lock is
// held while waiting for the main thread.
Result<void> change_entry(detail::MenuEntryCore &core,
                          const std::function<void(detail::MenuEntryCore &)> &record,
                          const std::function<Result<void>(NativeMenuEntry &)> &shown) {
  // The native pointer is copied out under the lock so the main-thread work runs after the lock is
  // dropped. The main thread takes this same mutex when it binds entries, so holding it while
  // waiting could stall both threads.
  std::shared_ptr<NativeMenuEntry> native;
  {
    const std::lock_guard lock(core.mutex);
    record(core);
    native = core.native;
  }
  // An entry not yet shown only changes its record and succeeds; a tray built later reads the new
  // values through definition().
  if (!native)
    return {};
  // Once the app has ended, this fails even though the record above has already changed.
  auto runtime = detail::alive(core.runtime);
  if (!runtime)
    return std::unexpected(runtime.error());
  // on_main waits for the task to finish, so the references captured by the lambda stay valid
  // while it runs; the native entry's result becomes the call's result.
  return detail::on_main<void>(**runtime, [&] { return shown(*native); });
}

std::string text_of(const detail::MenuEntryCore &core) {
  const std::lock_guard lock(core.mutex);
  return core.text;
}

// Both lambdas capture `text` by reference: the record gets a copy, and the native entry receives
// the same string.
Result<void> set_entry_text(detail::MenuEntryCore &core, std::string text) {
  return change_entry(
      core, [&](detail::MenuEntryCore &c) { c.text = text; },
      [&](NativeMenuEntry &entry) { return entry.set_text(text); });
}

} // namespace

// No step here can fail, so the Result always holds a value.
Result<MenuItem> MenuItem::create(const AppHandle &app, std::string id, std::string text,
                                  bool enabled) {
  return MenuItem(make_entry(app, MenuEntryDefinition{MenuEntryDefinition::Kind::Item,
                                                      std::move(id), std::move(text), enabled}));
}

MenuItem::MenuItem(std::shared_ptr<detail::MenuEntryCore> core) : core_(std::move(core)) {}

const std::string &MenuItem::id() const {
  return core_->id;
}

std::string MenuItem::text() const {
  return text_of(*core_);
}

Result<void> MenuItem::set_text(std::string text) const {
  return set_entry_text(*core_, std::move(text));
}

Result<CheckMenuItem> CheckMenuItem::create(const AppHandle &app, std::string id, std::string text,
                                            bool enabled, bool checked) {
  return CheckMenuItem(
      make_entry(app, MenuEntryDefinition{MenuEntryDefinition::Kind::Check, std::move(id),
                                          std::move(text), enabled, checked}));
}

CheckMenuItem::CheckMenuItem(std::shared_ptr<detail::MenuEntryCore> core)
    : core_(std::move(core)) {}

const std::string &CheckMenuItem::id() const {
  return core_->id;
}

std::string CheckMenuItem::text() const {
  return text_of(*core_);
}

bool CheckMenuItem::is_checked() const {
  const std::lock_guard lock(core_->mutex);
  return core_->checked;
}

Result<void> CheckMenuItem::set_text(std::string text) const {
  return set_entry_text(*core_, std::move(text));
}

Result<void> CheckMenuItem::set_checked(bool checked) const {
  return change_entry(
      *core_, [&](detail::MenuEntryCore &c) { c.checked = checked; },
      [&](NativeMenuEntry &entry) { return entry.set_checked(checked); });
}

Result<Separator> Separator::create(const AppHandle &app) {
  // A separator has an empty id and empty text, and bind_entries never gives it a native
  // counterpart.
  return Separator(
      make_entry(app, MenuEntryDefinition{MenuEntryDefinition::Kind::Separator, {}, {}}));
}

Separator::Separator(std::shared_ptr<detail::MenuEntryCore> core) : core_(std::move(core)) {}

// The app handle is not used, and entries are kept as given with no check for duplicate ids.
Result<Menu> Menu::with_items(const AppHandle &, std::vector<MenuEntry> entries) {
  auto core = std::make_shared<detail::MenuCore>();
  core->entries = std::move(entries);
  return Menu(core);
}

Menu::Menu(std::shared_ptr<detail::MenuCore> core) : core_(std::move(core)) {}

const std::vector<MenuEntry> &Menu::entries() const {
  return core_->entries;
}

} // namespace shell
