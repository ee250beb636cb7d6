#pragma once

// The tray icon as a StatusNotifierItem on the session bus, with its menu
// served over dbusmenu. The host draws the icon, its tooltip and the menu;
// the item hears of left and middle clicks only.

#include <functional>
#include <string>

#include <gio/gio.h>
#include <libdbusmenu-glib/server.h>

#include "glib_owned.hpp"
#include "shell/platform.hpp"
#include "tray_menu.hpp"

namespace shell::gtk {

class SniItem {
public:
  using EventHandler = std::function<void(const TrayIconEvent &)>;

  // Registers with the watcher at once. `attributes` and `menu` (which may
  // be null) must outlive the item. While `popup_shown` answers true, the
  // tooltip has no text: the host would draw it over that window.
  // `icon_fetched` is called each time a host reads the icon.
  SniItem(GDBusConnection *connection, const TrayAttributes &attributes, TrayMenu *menu,
          EventHandler on_event, std::function<bool()> popup_shown,
          std::function<void()> icon_fetched);
  ~SniItem();
  SniItem(const SniItem &) = delete;
  SniItem &operator=(const SniItem &) = delete;

  [[nodiscard]] const std::string &bus_name() const { return bus_name_; }
  void tooltip_changed();
  // Tells the host of the tooltip's change when the popup showed or hid.
  void popup_changed();

private:
  [[nodiscard]] GVariant *property(const gchar *name) const;
  void call(const gchar *method, GVariant *parameters, GDBusMethodInvocation *invocation);
  void register_with_watcher();
  void emit_click(MouseButton button, GVariant *parameters);
  [[nodiscard]] bool tooltip_hidden() const;

  GDBusConnection *connection_;
  const TrayAttributes &attributes_;
  TrayMenu *menu_;
  EventHandler on_event_;
  std::function<bool()> popup_shown_;
  std::function<void()> icon_fetched_;
  bool tooltip_was_hidden_ = false; // as the host last heard
  std::string bus_name_;
  GVariantPtr icon_pixmaps_;
  GObjectPtr<GCancellable> cancellable_;
  GObjectPtr<DbusmenuServer> menu_server_;
  guint object_id_ = 0;
  guint name_id_ = 0;
};

inline constexpr const char *sni_item_path = "/StatusNotifierItem";
inline constexpr const char *sni_menu_path = "/MenuBar";

} // namespace shell::gtk
