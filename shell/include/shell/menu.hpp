/*
 * Declares copyable handles for tray menu entries (plain items, check items and separators) and
 * for a menu assembled from them. Each handle holds only a shared pointer to a core, so every copy
 * refers to the same entry or menu. The create and with_items factories take the app handle and
 * report failure through Result instead of throwing. MenuEntry lets a menu hold any of the three
 * kinds in one vector.
 */
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/error.hpp"
#include "shell/menu_types.hpp"

namespace shell {

class AppHandle;
namespace detail {
struct MenuEntryCore;
struct MenuCore;
} // namespace detail

// Thread-safe shared handles of menu entries. Until the entry belongs to a
// built tray menu, set_text and set_checked only change the entry's record;
// afterwards they change the shown menu, on the main thread.
class MenuItem {
public:
  [[nodiscard]] static Result<MenuItem> create(const AppHandle &app, std::string id,
                                               std::string text, bool enabled);
  [[nodiscard]] const std::string &id() const;
  [[nodiscard]] std::string text() const;
  Result<void> set_text(std::string text) const;

  // Wraps an existing core, so the new handle shares that entry's record with every other handle
  // on it.
  explicit MenuItem(std::shared_ptr<detail::MenuEntryCore> core);
  [[nodiscard]] const std::shared_ptr<detail::MenuEntryCore> &core() const { return core_; }

private:
  std::shared_ptr<detail::MenuEntryCore> core_;
};

class CheckMenuItem {
public:
  // Takes the initial checked state along with enabled; is_checked reads the entry's current
  // record.
  [[nodiscard]] static Result<CheckMenuItem> create(const AppHandle &app, std::string id,
                                                    std::string text, bool enabled, bool checked);
  [[nodiscard]] const std::string &id() const;
  [[nodiscard]] std::string text() const;
  [[nodiscard]] bool is_checked() const;
  Result<void> set_text(std::string text) const;
  Result<void> set_checked(bool checked) const;

  explicit CheckMenuItem(std::shared_ptr<detail::MenuEntryCore> core);
  [[nodiscard]] const std::shared_ptr<detail::MenuEntryCore> &core() const { return core_; }

private:
  std::shared_ptr<detail::MenuEntryCore> core_;
};

class Separator {
public:
  // A separator has no id or text, so it exposes nothing to change after creation.
  [[nodiscard]] static Result<Separator> create(const AppHandle &app);

  explicit Separator(std::shared_ptr<detail::MenuEntryCore> core);
  [[nodiscard]] const std::shared_ptr<detail::MenuEntryCore> &core() const { return core_; }

private:
  std::shared_ptr<detail::MenuEntryCore> core_;
};

using MenuEntry = std::variant<MenuItem, CheckMenuItem, Separator>;

class Menu {
public:
  [[nodiscard]] static Result<Menu> with_items(const AppHandle &app,
                                               std::vector<MenuEntry> entries);
  [[nodiscard]] const std::vector<MenuEntry> &entries() const;

  // As with the entry handles, copies of a Menu share one core.
  explicit Menu(std::shared_ptr<detail::MenuCore> core);
  [[nodiscard]] const std::shared_ptr<detail::MenuCore> &core() const { return core_; }

private:
  std::shared_ptr<detail::MenuCore> core_;
};

} // namespace shell
