#include "tray_factory.hpp"

namespace shell::gtk {

// Placeholder until the tray protocols are in: the platform links, and
// building a tray reports that it has none.
Result<std::unique_ptr<NativeMenu>> create_gtk_menu(const std::vector<MenuEntrySpec> &) {
  return fail("tray menu not available");
}

Result<std::unique_ptr<NativeTray>> create_gtk_tray(const TrayAttributes &,
                                                    std::unique_ptr<NativeMenu>, TrayCallbacks) {
  return fail("tray not available");
}

} // namespace shell::gtk
