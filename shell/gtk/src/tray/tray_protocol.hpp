#pragma once

// Which tray protocol the icon shows itself through.

namespace shell::gtk {

enum class TrayProtocol { Waiting, XEmbed, StatusNotifierItem };

struct TrayAvailability {
  bool x_manager = false;          // an X tray manager owns the selection
  bool x_manager_is_proxy = false; // ...and it only forwards to StatusNotifierItem hosts
  bool sni_host = false;           // a StatusNotifierWatcher with a registered host
};

// An X tray manager that shows icons itself comes first: only it reports the
// pointer resting on the icon and where the icon is.
[[nodiscard]] constexpr TrayProtocol choose_protocol(TrayAvailability available) {
  if (available.x_manager && !available.x_manager_is_proxy) {
    return TrayProtocol::XEmbed;
  }
  if (available.sni_host) {
    return TrayProtocol::StatusNotifierItem;
  }
  return TrayProtocol::Waiting;
}

} // namespace shell::gtk
