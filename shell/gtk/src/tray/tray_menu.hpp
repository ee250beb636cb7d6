#pragma once

// The tray's menu, shown two ways at once: a GtkMenu for the XEmbed icon and
// a dbusmenu tree for a StatusNotifierItem host. Entry texts and check marks
// change both; a check mark changes only when the program sets it.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtk/gtk.h>
#include <libdbusmenu-glib/menuitem.h>

#include "glib_owned.hpp"
#include "shell/platform.hpp"

namespace shell::gtk {

class TrayMenuEntry;

class TrayMenu final : public NativeMenu {
public:
  using ActivateHandler = std::function<void(const std::string &id)>;

  explicit TrayMenu(const std::vector<MenuEntryDefinition> &entries);
  ~TrayMenu() override;
  TrayMenu(const TrayMenu &) = delete;
  TrayMenu &operator=(const TrayMenu &) = delete;

  [[nodiscard]] std::shared_ptr<NativeMenuEntry> entry(std::string_view id) override;

  // Called with the entry's id when the user chooses it, in either view.
  void set_activate_handler(ActivateHandler handler);

  [[nodiscard]] GtkMenu *gtk_menu() const { return gtk_menu_.get(); }
  [[nodiscard]] DbusmenuMenuitem *dbusmenu_root() const { return dbusmenu_root_.get(); }

private:
  GObjectPtr<GtkMenu> gtk_menu_;
  GObjectPtr<DbusmenuMenuitem> dbusmenu_root_;
  ActivateHandler on_activate_;
  std::vector<std::shared_ptr<TrayMenuEntry>> entries_;
};

// A dbusmenu label shows an underscore as the access key marker; this text
// shows every underscore as it is.
[[nodiscard]] std::string dbusmenu_label(std::string_view text);

} // namespace shell::gtk
