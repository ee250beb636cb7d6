/*
 * Defers creating the WebContext until the main loop has run once after a window is made and,
 * while a tray icon is pending, until that icon is shown or icon_wait_ms passes. An idle source
 * and a timeout source carry these waits. Once the context exists, each window in the shared
 * registry has its page started, and later windows start at once.
 */
#include "page_start.hpp"

#include <utility>

namespace shell::gtk {

PageStart::PageStart(Acceleration acceleration, std::shared_ptr<WindowRegistry> windows)
    : acceleration_(acceleration), windows_(std::move(windows)) {}

PageStart::~PageStart() {
  // Pending sources hold this object as their data, so they are removed before it goes.
  for (const guint source : {loop_source_, wait_source_})
    if (source)
      g_source_remove(source);
}

void PageStart::window_made(WebviewWindow &window) {
  // While the icon timeout runs, nothing more is scheduled; start() later reaches this window
  // through the registry.
  if (web_)
    window.start_page(*web_);
  else if (!wait_source_)
    start_after_loop();
}

void PageStart::icon_made() {
  if (!web_)
    icon_waited_for_ = true;
}

void PageStart::icon_shown() {
  icon_waited_for_ = false;
  if (wait_source_) {
    g_source_remove(std::exchange(wait_source_, 0));
    // After this turn of the loop, so that the icon's drawing reaches the
    // screen first.
    start_after_loop();
  }
}

void PageStart::start_after_loop() {
  if (!loop_source_)
    loop_source_ = g_idle_add(&PageStart::on_loop_ran, this);
}

gboolean PageStart::on_loop_ran(gpointer self) {
  auto *start = static_cast<PageStart *>(self);
  start->loop_source_ = 0;
  if (start->icon_waited_for_)
    start->wait_source_ = g_timeout_add(icon_wait_ms, &PageStart::on_icon_wait_over, start);
  else
    start->start();
  return G_SOURCE_REMOVE;
}

gboolean PageStart::on_icon_wait_over(gpointer self) {
  auto *start = static_cast<PageStart *>(self);
  start->wait_source_ = 0;
  start->icon_waited_for_ = false;
  start->start();
  return G_SOURCE_REMOVE;
}

void PageStart::start() {
  if (web_)
    return;
  web_ = std::make_unique<WebContext>(acceleration_);
  for (WebviewWindow *window : *windows_)
    window->start_page(*web_);
}

} // namespace shell::gtk
