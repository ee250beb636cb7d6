#pragma once

// The NativeTray of the GTK backend: shows the icon through whichever tray
// protocol the desktop offers, switches when that changes, and waits while
// there is no tray at all.

#include <functional>
#include <memory>
#include <optional>

#include "shell/platform.hpp"
#include "sni_item.hpp"
#include "sni_watch.hpp"
#include "tray_factory.hpp"
#include "tray_manager_watch.hpp"
#include "tray_menu.hpp"
#include "tray_protocol.hpp"
#include "xembed_icon.hpp"

namespace shell::gtk {

class GtkTray final : public NativeTray {
public:
  // `popup` tells whether a window of the program's own is shown by the
  // icon; no tooltip is drawn over it. `shown` is called once, when a host
  // first draws the icon or reads its image.
  GtkTray(TrayAttributes attributes, std::unique_ptr<TrayMenu> menu, TrayCallbacks callbacks,
          PopupWatch popup, std::function<void()> shown);
  ~GtkTray() override;
  GtkTray(const GtkTray &) = delete;
  GtkTray &operator=(const GtkTray &) = delete;

  Result<void> set_tooltip(std::string_view text) override;
  [[nodiscard]] Result<std::optional<Rect>> rect() const override;

private:
  void update();
  void icon_event(const TrayIconEvent &event);
  void icon_shown();

  TrayAttributes attributes_;
  std::unique_ptr<TrayMenu> menu_;
  TrayCallbacks callbacks_;
  PopupWatch popup_;
  std::function<void()> shown_;
  std::unique_ptr<TrayManagerWatch> x_watch_;
  std::unique_ptr<SniWatch> sni_watch_;
  // The manager (by generation) that let go of the icon; it is not asked again.
  std::optional<unsigned> refused_by_;
  std::unique_ptr<XEmbedIcon> xembed_;
  std::unique_ptr<SniItem> sni_;
  // While held, the popup's showing and hiding reach the item.
  std::shared_ptr<void> popup_observer_;
};

} // namespace shell::gtk
