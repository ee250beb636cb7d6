#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/error.hpp"
#include "shell/geometry.hpp"
#include "shell/image.hpp"
#include "shell/menu.hpp"
#include "shell/menu_types.hpp"
#include "shell/tray_types.hpp"

namespace shell {

class AppHandle;
namespace detail {
struct TrayCore;
}

// A cheap, copyable, thread-safe handle of a tray icon in the app's tray
// registry.
class TrayIcon {
public:
  explicit TrayIcon(std::shared_ptr<detail::TrayCore> core);

  [[nodiscard]] const std::string &id() const;
  // The app the icon belongs to. Its event handler runs only while the app
  // lives, so handlers take the app from here instead of keeping it.
  [[nodiscard]] AppHandle app_handle() const;
  Result<void> set_tooltip(std::string text) const;
  // The icon's rectangle on screen, when the tray can tell it.
  [[nodiscard]] Result<std::optional<Rect>> rect() const;

private:
  std::shared_ptr<detail::TrayCore> core_;
};

class TrayIconBuilder {
public:
  using IconEventHandler = std::function<void(const TrayIcon &, const TrayIconEvent &)>;
  using MenuEventHandler = std::function<void(const AppHandle &, const MenuEvent &)>;

  explicit TrayIconBuilder(std::string id);

  TrayIconBuilder &icon(Image image);
  TrayIconBuilder &icon_as_template(bool on);
  TrayIconBuilder &tooltip(std::string text);
  TrayIconBuilder &menu(Menu menu);
  TrayIconBuilder &show_menu_on_left_click(bool on);
  TrayIconBuilder &on_tray_icon_event(IconEventHandler handler);
  TrayIconBuilder &on_menu_event(MenuEventHandler handler);

  // Creates the icon and registers it in the app's tray registry.
  [[nodiscard]] Result<TrayIcon> build(const AppHandle &app);

private:
  std::string id_;
  std::optional<Image> icon_;
  bool template_ = false;
  std::string tooltip_;
  std::optional<Menu> menu_;
  bool menu_on_left_click_ = true;
  IconEventHandler icon_handler_;
  MenuEventHandler menu_handler_;
};

} // namespace shell
