/*
 * Tray icons, whose calls run against the native tray on the main thread and fail with a "has been
 * removed" error once it is gone. build runs entirely on the main thread. It refuses a duplicate
 * id, turns the menu's entries into definitions for a native menu, and binds each entry to its
 * native counterpart so later entry changes reach the shown menu. It then creates the native tray
 * with callbacks that hold the core and the app weakly, and registers the core under its id.
 */
#include "app_access.hpp"
#include "text.hpp"

namespace shell {

namespace {

// Returns a reference to the pointer held inside `entry`, valid as long as `entry` is.
const std::shared_ptr<detail::MenuEntryCore> &entry_core(const MenuEntry &entry) {
  return std::visit(
      [](const auto &item) -> const std::shared_ptr<detail::MenuEntryCore> & {
        return item.core();
      },
      entry);
}

// Points each entry with an id at its shown counterpart (or at nothing).
void bind_entries(const Menu &menu, NativeMenu *native) {
  for (const auto &entry : menu.entries()) {
    const auto &core = entry_core(entry);
    // Separators, and any entry when `native` is null, get a null pointer, so binding against
    // nullptr detaches every entry.
    auto shown = native && core->kind != MenuEntryDefinition::Kind::Separator
                     ? native->entry(core->id)
                     : nullptr;
    // The entry's lock is taken only after the lookup, so native->entry() runs without it.
    const std::lock_guard lock(core->mutex);
    core->native = std::move(shown);
  }
}

template <class T, class Work> Result<T> with_tray(const detail::TrayCore &core, Work &&work) {
  return detail::on_native<T>(core, detail::cat({"tray icon `", core.id, "` has been removed"}),
                              std::forward<Work>(work));
}

} // namespace

TrayIcon::TrayIcon(std::shared_ptr<detail::TrayCore> core) : core_(std::move(core)) {}

const std::string &TrayIcon::id() const {
  return core_->id;
}

AppHandle TrayIcon::app_handle() const {
  return AppHandle(core_->runtime.lock());
}

Result<void> TrayIcon::set_tooltip(std::string text) const {
  return with_tray<void>(*core_, [&](NativeTray &tray) { return tray.set_tooltip(text); });
}

Result<std::optional<Rect>> TrayIcon::rect() const {
  return with_tray<std::optional<Rect>>(*core_, [](NativeTray &tray) { return tray.rect(); });
}

TrayIconBuilder::TrayIconBuilder(std::string id) : id_(std::move(id)) {}

TrayIconBuilder &TrayIconBuilder::icon(Image image) {
  icon_ = std::move(image);
  return *this;
}

TrayIconBuilder &TrayIconBuilder::icon_as_template(bool on) {
  template_ = on;
  return *this;
}

TrayIconBuilder &TrayIconBuilder::tooltip(std::string text) {
  tooltip_ = std::move(text);
  return *this;
}

TrayIconBuilder &TrayIconBuilder::menu(Menu menu) {
  menu_ = std::move(menu);
  return *this;
}

TrayIconBuilder &TrayIconBuilder::show_menu_on_left_click(bool on) {
  menu_on_left_click_ = on;
  return *this;
}

TrayIconBuilder &TrayIconBuilder::on_tray_icon_event(IconEventHandler handler) {
  icon_handler_ = std::move(handler);
  return *this;
}

TrayIconBuilder &TrayIconBuilder::on_menu_event(MenuEventHandler handler) {
  menu_handler_ = std::move(handler);
  return *this;
}

Result<TrayIcon> TrayIconBuilder::build(const AppHandle &app) {
  detail::Runtime &runtime = *detail::runtime_of(app);
  return detail::on_main<TrayIcon>(runtime, [&]() -> Result<TrayIcon> {
    {
      const std::lock_guard lock(runtime.registry_mutex);
      // The lock is released while the menu and tray are made and taken again for the emplace at
      // the end.
      if (runtime.trays.contains(id_))
        return fail(detail::cat({"a tray icon with id `", id_, "` already exists"}));
    }
    std::unique_ptr<NativeMenu> native_menu;
    if (menu_) {
      std::vector<MenuEntryDefinition> definitions;
      for (const auto &entry : menu_->entries())
        definitions.push_back(entry_core(entry)->definition());
      auto created = runtime.platform->create_menu(definitions);
      if (!created)
        return std::unexpected(created.error());
      native_menu = std::move(*created);
      bind_entries(*menu_, native_menu.get());
    }

    auto core = std::make_shared<detail::TrayCore>();
    core->runtime = runtime.self;
    core->id = id_;
    // The core shares the Menu so release_natives can reach its entries and clear their native
    // pointers.
    core->menu = menu_;
    // Weak references: the native tray holds these callbacks and must not
    // keep its own core or the app alive.
    TrayCallbacks callbacks;
    callbacks.on_icon_event = [weak = std::weak_ptr(core),
                               handler = icon_handler_](const TrayIconEvent &event) {
      // Once the core is gone, icon events are ignored.
      auto tray = weak.lock();
      if (!tray || !handler)
        return;
      // Held while the handler runs, for TrayIcon::app_handle().
      if (const auto alive = tray->runtime.lock())
        handler(TrayIcon(tray), event);
    };
    callbacks.on_menu_event = [weak = runtime.self,
                               handler = menu_handler_](const MenuEvent &event) {
      if (auto owner = weak.lock(); owner && handler)
        handler(AppHandle(owner), event);
    };
    TrayAttributes attributes{id_, icon_, template_, tooltip_, menu_on_left_click_};
    auto native =
        runtime.platform->create_tray(attributes, std::move(native_menu), std::move(callbacks));
    if (!native) {
      // Detaches the entries so a failed build leaves none pointing at the native menu handed to
      // the platform.
      if (menu_)
        bind_entries(*menu_, nullptr);
      return std::unexpected(native.error());
    }
    core->native = std::move(*native);
    // The core is registered only after its native tray has been set.
    const std::lock_guard lock(runtime.registry_mutex);
    runtime.trays.emplace(id_, core);
    return TrayIcon(core);
  });
}

} // namespace shell
