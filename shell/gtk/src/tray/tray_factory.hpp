#pragma once

// The GTK backend's tray: an XEmbed icon docked into the X tray manager, or a
// StatusNotifierItem on the session bus, chosen at run time. Main thread only.

#include <functional>
#include <memory>
#include <vector>

#include "shell/error.hpp"
#include "shell/menu_types.hpp"
#include "shell/platform.hpp"

namespace shell::gtk {

// What the tray hears of the program's popup by the icon: no tooltip is
// drawn over it.
struct PopupWatch {
  // Whether the popup is shown now.
  std::function<bool()> shown;
  // Calls `changed` after `shown` may have changed, until the returned
  // handle is dropped.
  std::function<std::shared_ptr<void>(std::function<void()> changed)> observe;
};

// A menu for a tray icon; create_gtk_tray takes it over.
[[nodiscard]] Result<std::unique_ptr<NativeMenu>>
create_gtk_menu(const std::vector<MenuEntryDefinition> &entries);

// The icon with `menu` (which may be null). It shows in whichever tray the
// desktop has, and waits for one when there is none yet. While the popup is
// shown, the icon draws no tooltip over it. `shown` is called once, when a
// host first draws the icon or reads its image.
[[nodiscard]] Result<std::unique_ptr<NativeTray>>
create_gtk_tray(const TrayAttributes &attributes, std::unique_ptr<NativeMenu> menu,
                TrayCallbacks callbacks, PopupWatch popup, std::function<void()> shown);

} // namespace shell::gtk
