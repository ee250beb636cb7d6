#pragma once

// When the windows' pages start. Starting WebKit (its context, its web and
// network processes) holds the main thread for about a fifth of a second, so
// the pages wait until the setup step has returned and, when it made a tray
// icon, until a host has drawn the icon or read its image, or `icon_wait` has
// passed. Main thread only.

#include <glib.h>

#include <memory>

#include "web_context.hpp"
#include "webview_window.hpp"
#include "window_registry.hpp"

namespace shell::gtk {

class PageStart {
public:
  // A host that docks an icon draws it within tens of milliseconds; with no
  // tray on the desktop the icon is never drawn.
  static constexpr guint icon_wait_ms = 250;

  PageStart(Acceleration acceleration, std::shared_ptr<WindowRegistry> windows);
  ~PageStart();
  PageStart(const PageStart &) = delete;
  PageStart &operator=(const PageStart &) = delete;

  // Its page starts now if the pages have started, else with theirs.
  void window_made(WebviewWindow &window);
  // The pages wait for this icon to be shown.
  void icon_made();
  void icon_shown();

private:
  static gboolean on_loop_ran(gpointer self);
  static gboolean on_icon_wait_over(gpointer self);
  void start_after_loop();
  void start();

  Acceleration acceleration_;
  std::shared_ptr<WindowRegistry> windows_;
  std::unique_ptr<WebContext> web_; // once the pages have started
  bool icon_waited_for_ = false;
  guint loop_source_ = 0;
  guint wait_source_ = 0;
};

} // namespace shell::gtk
