#pragma once

// Follows what a StatusNotifierItem needs on the session bus: a
// StatusNotifierWatcher with a host that shows items, and whether the X tray
// is only KDE's proxy that turns embedded icons into such items.

#include <functional>
#include <memory>

#include <gio/gio.h>

#include "glib_owned.hpp"

namespace shell::gtk {

class SniWatch {
public:
  using Changed = std::function<void()>;

  // Null when there is no session bus.
  [[nodiscard]] static std::unique_ptr<SniWatch> create(Changed on_change);
  ~SniWatch();
  SniWatch(const SniWatch &) = delete;
  SniWatch &operator=(const SniWatch &) = delete;

  [[nodiscard]] bool host_available() const { return watcher_present_ && host_registered_; }
  [[nodiscard]] bool proxy_present() const { return proxy_present_; }
  [[nodiscard]] GDBusConnection *connection() const { return connection_.get(); }

private:
  SniWatch(GObjectPtr<GDBusConnection> connection, Changed on_change);
  void query_host();
  void set(bool &flag, bool value);

  GObjectPtr<GDBusConnection> connection_;
  Changed on_change_;
  GObjectPtr<GCancellable> cancellable_;
  guint watcher_watch_ = 0;
  guint proxy_watch_ = 0;
  guint host_signals_ = 0;
  bool watcher_present_ = false;
  bool host_registered_ = false;
  bool proxy_present_ = false;
};

inline constexpr const char *sni_watcher_name = "org.kde.StatusNotifierWatcher";
inline constexpr const char *sni_watcher_path = "/StatusNotifierWatcher";

} // namespace shell::gtk
