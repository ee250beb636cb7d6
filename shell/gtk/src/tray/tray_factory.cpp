/*
 * Builds the GTK menu and the tray, and hands a menu made by create_gtk_menu over to the tray.
 */
#include "tray_factory.hpp"

#include "gtk_tray.hpp"
#include "tray_menu.hpp"

namespace shell::gtk {

Result<std::unique_ptr<NativeMenu>>
create_gtk_menu(const std::vector<MenuEntryDefinition> &entries) {
  return std::make_unique<TrayMenu>(entries);
}

Result<std::unique_ptr<NativeTray>> create_gtk_tray(const TrayAttributes &attributes,
                                                    std::unique_ptr<NativeMenu> menu,
                                                    TrayCallbacks callbacks, PopupWatch popup,
                                                    std::function<void()> shown) {
  std::unique_ptr<TrayMenu> tray_menu;
  if (menu) {
    // Only a TrayMenu can be served; a NativeMenu of another kind is refused and is destroyed
    // along with `menu`.
    auto *own = dynamic_cast<TrayMenu *>(menu.get());
    if (own == nullptr) {
      return fail("the tray menu was not made by this platform");
    }
    // Released first, so that `menu` no longer deletes the object that tray_menu now owns.
    menu.release();
    tray_menu.reset(own);
  }
  return std::make_unique<GtkTray>(attributes, std::move(tray_menu), std::move(callbacks),
                                   std::move(popup), std::move(shown));
}

} // namespace shell::gtk
