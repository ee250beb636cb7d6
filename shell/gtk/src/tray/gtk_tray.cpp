/*
 * Keeps one tray icon on screen through XEmbed or StatusNotifierItem, whichever choose_protocol
 * picks from what two watches report. Both watches call update on any change, which drops the icon
 * of a protocol no longer chosen and builds the chosen one. An XEmbed icon whose manager undocks
 * it is dropped, and that manager's generation is not offered again. Icon events and menu
 * activations go to the tray callbacks, and the shown hook runs at most once.
 */
#include "gtk_tray.hpp"

#include <gdk/gdk.h>

#include <utility>

namespace shell::gtk {

GtkTray::GtkTray(TrayAttributes attributes, std::unique_ptr<TrayMenu> menu, TrayCallbacks callbacks,
                 PopupWatch popup, std::function<void()> shown)
    : attributes_(std::move(attributes)), menu_(std::move(menu)), callbacks_(std::move(callbacks)),
      popup_(std::move(popup)), shown_(std::move(shown)) {
  if (menu_) {
    menu_->set_activate_handler([this](const std::string &id) {
      if (callbacks_.on_menu_event) {
        callbacks_.on_menu_event(MenuEvent{id});
      }
    });
  }
  x_watch_ = TrayManagerWatch::create(gdk_display_get_default(), [this] { update(); });
  sni_watch_ = SniWatch::create([this] { update(); });
  // Runs only after both watches exist, because update reads both.
  update();
  if (popup_.observe) {
    // A status-notifier host keeps the tooltip it fetched until it is told
    // that the tooltip changed.
    popup_observer_ = popup_.observe([this] {
      if (sni_) {
        sni_->popup_changed();
      }
    });
  }
}

GtkTray::~GtkTray() {
  // Released first, so that popup changes stop reaching sni_ before it is destroyed.
  popup_observer_.reset();
  // The icon goes before the watches and the menu it uses.
  xembed_.reset();
  sni_.reset();
  if (menu_) {
    // Cleared so that no later activation calls into this tray once it is gone.
    menu_->set_activate_handler(nullptr);
  }
}

void GtkTray::update() {
  const std::optional<TrayManager> manager =
      x_watch_ ? x_watch_->manager() : std::optional<TrayManager>{};
  const TrayProtocol protocol = choose_protocol(TrayAvailability{
      .x_manager = manager.has_value() && manager->generation != refused_by_,
      .x_manager_is_proxy = sni_watch_ && sni_watch_->proxy_present(),
      .sni_host = sni_watch_ && sni_watch_->host_available(),
  });

  if (protocol != TrayProtocol::XEmbed) {
    xembed_.reset();
  } else if (xembed_ && xembed_->manager().generation == manager->generation) {
    xembed_->manager_changed(*manager);
  } else {
    xembed_.reset();
    xembed_ = std::make_unique<XEmbedIcon>(
        *x_watch_, *manager, attributes_, menu_ ? menu_->gtk_menu() : nullptr,
        XEmbedIcon::Hooks{
            .on_event = [this](const TrayIconEvent &event) { icon_event(event); },
            .on_undocked =
                [this] {
                  // With the generation recorded, the next update reports no usable X manager, so
                  // choose_protocol can pick another protocol or none.
                  refused_by_ = xembed_->manager().generation;
                  xembed_.reset();
                  update();
                },
            .popup_shown = popup_.shown,
            .drawn = [this] { icon_shown(); },
        });
  }

  if (protocol != TrayProtocol::StatusNotifierItem) {
    sni_.reset();
  } else if (!sni_) {
    sni_ = std::make_unique<SniItem>(
        sni_watch_->connection(), attributes_, menu_.get(),
        [this](const TrayIconEvent &event) { icon_event(event); }, popup_.shown,
        [this] { icon_shown(); });
  }
}

void GtkTray::icon_event(const TrayIconEvent &event) {
  if (callbacks_.on_icon_event) {
    callbacks_.on_icon_event(event);
  }
}

void GtkTray::icon_shown() {
  // std::exchange empties shown_, so the callback runs once even when both protocols report a
  // drawing.
  if (auto shown = std::exchange(shown_, nullptr)) {
    shown();
  }
}

Result<void> GtkTray::set_tooltip(std::string_view text) {
  attributes_.tooltip = std::string(text);
  if (xembed_) {
    xembed_->tooltip_changed();
  }
  if (sni_) {
    sni_->tooltip_changed();
  }
  return {};
}

Result<std::optional<Rect>> GtkTray::rect() const {
  // A StatusNotifierItem host never tells where the icon is.
  return xembed_ ? xembed_->rect() : std::nullopt;
}

} // namespace shell::gtk
