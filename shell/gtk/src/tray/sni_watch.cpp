/*
 * Tracks three facts on the session bus and calls on_change whenever one of them changes: whether
 * a StatusNotifierWatcher owns its name, whether that watcher reports a registered host, and
 * whether the XEmbed proxy's name is owned. Name watches set the first and the last flag directly.
 * The host flag is learnt by asking the watcher for a property whenever the watcher appears or
 * signals that a host came or went. set() suppresses repeated values, so on_change fires only on
 * real changes.
 */
#include "sni_watch.hpp"

#include <cstring>

namespace shell::gtk {
namespace {

constexpr const char *proxy_name = "org.kde.xembedsniproxy";

} // namespace

std::unique_ptr<SniWatch> SniWatch::create(Changed on_change) {
  auto connection = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!connection) {
    return nullptr;
  }
  // The constructor is private, so std::make_unique cannot reach it.
  return std::unique_ptr<SniWatch>(new SniWatch(std::move(connection), std::move(on_change)));
}

SniWatch::SniWatch(GObjectPtr<GDBusConnection> connection, Changed on_change)
    : connection_(std::move(connection)), on_change_(std::move(on_change)),
      cancellable_(g_cancellable_new()) {
  // Takes every signal the watcher sends from its path; only the two host signals, picked out by
  // name below, lead to a new query.
  host_signals_ = g_dbus_connection_signal_subscribe(
      connection_.get(), sni_watcher_name, sni_watcher_name, nullptr, sni_watcher_path, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE,
      +[](GDBusConnection *, const gchar *, const gchar *, const gchar *, const gchar *signal,
          GVariant *, gpointer self) {
        if (std::strcmp(signal, "StatusNotifierHostRegistered") == 0 ||
            std::strcmp(signal, "StatusNotifierHostUnregistered") == 0) {
          static_cast<SniWatch *>(self)->query_host();
        }
      },
      this, nullptr);
  watcher_watch_ = g_bus_watch_name_on_connection(
      connection_.get(), sni_watcher_name, G_BUS_NAME_WATCHER_FLAGS_NONE,
      +[](GDBusConnection *, const gchar *, const gchar *, gpointer self) {
        auto *watch = static_cast<SniWatch *>(self);
        // Set without set(): host_available() stays false until the query finds a host, and that
        // answer is what calls on_change.
        watch->watcher_present_ = true;
        watch->query_host();
      },
      +[](GDBusConnection *, const gchar *, gpointer self) {
        auto *watch = static_cast<SniWatch *>(self);
        watch->host_registered_ = false;
        // The host flag is cleared quietly, and on_change fires once, through the watcher flag. At
        // startup with no watcher both flags are already false, so nothing fires.
        watch->set(watch->watcher_present_, false);
      },
      this, nullptr);
  proxy_watch_ = g_bus_watch_name_on_connection(
      connection_.get(), proxy_name, G_BUS_NAME_WATCHER_FLAGS_NONE,
      +[](GDBusConnection *, const gchar *, const gchar *, gpointer self) {
        auto *watch = static_cast<SniWatch *>(self);
        watch->set(watch->proxy_present_, true);
      },
      +[](GDBusConnection *, const gchar *, gpointer self) {
        auto *watch = static_cast<SniWatch *>(self);
        watch->set(watch->proxy_present_, false);
      },
      this, nullptr);
}

SniWatch::~SniWatch() {
  // The query callback uses `self`; cancelling first makes any pending reply arrive as
  // G_IO_ERROR_CANCELLED, which returns before touching the freed watch.
  g_cancellable_cancel(cancellable_.get());
  g_bus_unwatch_name(watcher_watch_);
  g_bus_unwatch_name(proxy_watch_);
  g_dbus_connection_signal_unsubscribe(connection_.get(), host_signals_);
}

void SniWatch::query_host() {
  g_dbus_connection_call(
      connection_.get(), sni_watcher_name, sni_watcher_path, "org.freedesktop.DBus.Properties",
      "Get", g_variant_new("(ss)", sni_watcher_name, "IsStatusNotifierHostRegistered"),
      G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(),
      +[](GObject *source, GAsyncResult *result, gpointer self) {
        GErrorPtr error;
        const GVariantPtr reply(
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, out_param(error)));
        if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
          return; // the watch is gone
        }
        bool registered = false;
        // Any other error, such as a watcher without the property, counts as no host.
        if (reply) {
          const GVariantPtr value(g_variant_get_child_value(reply.get(), 0));
          const GVariantPtr flag(g_variant_get_variant(value.get()));
          // A value of any type other than boolean also counts as no host.
          registered = g_variant_is_of_type(flag.get(), G_VARIANT_TYPE_BOOLEAN) &&
                       g_variant_get_boolean(flag.get());
        }
        auto *watch = static_cast<SniWatch *>(self);
        watch->set(watch->host_registered_, registered);
      },
      this);
}

void SniWatch::set(bool &flag, bool value) {
  if (flag == value) {
    return;
  }
  flag = value;
  if (on_change_) {
    on_change_();
  }
}

} // namespace shell::gtk
