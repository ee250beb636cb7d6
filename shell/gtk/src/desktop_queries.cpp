/*
 * Answers monitor and pointer queries from GDK's default display. Each logical rectangle or point
 * is multiplied by an integer scale factor to give physical pixels. A missing display, monitor,
 * pointer or screen gives an empty result, or an error for the pointer.
 */
#include "desktop_queries.hpp"

#include <gtk/gtk.h>

namespace shell::gtk {

namespace {

// A logical 1920×1080 monitor at (1920, 0) with scale 2 becomes 3840×2160 at (3840, 0).
PhysicalRect physical(const GdkRectangle &logical, int scale) {
  return {logical.x * scale, logical.y * scale, static_cast<std::uint32_t>(logical.width * scale),
          static_cast<std::uint32_t>(logical.height * scale)};
}

Monitor describe(GdkMonitor *monitor) {
  const int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle geometry;
  GdkRectangle work_area;
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work_area);
  return {physical(geometry, scale), physical(work_area, scale), static_cast<double>(scale)};
}

// Right and bottom edges are excluded, so a point on the border between two side-by-side monitors
// belongs to the right one.
bool contains(const PhysicalRect &rect, PhysicalPoint point) {
  return point.x >= rect.x && point.y >= rect.y && point.x < rect.x + double(rect.width) &&
         point.y < rect.y + double(rect.height);
}

} // namespace

std::optional<Monitor> monitor_at(PhysicalPoint point) {
  GdkDisplay *display = gdk_display_get_default();
  if (!display)
    return std::nullopt;
  const int count = gdk_display_get_n_monitors(display);
  // Monitors are tried in GDK's order, and the first whose full bounds (not its work area) hold
  // the point wins; a point outside all of them gives no monitor.
  for (int i = 0; i < count; ++i) {
    Monitor monitor = describe(gdk_display_get_monitor(display, i));
    if (contains(monitor.bounds, point))
      return monitor;
  }
  return std::nullopt;
}

std::optional<Monitor> primary_monitor() {
  GdkDisplay *display = gdk_display_get_default();
  if (!display)
    return std::nullopt;
  GdkMonitor *monitor = gdk_display_get_primary_monitor(display);
  if (!monitor)
    return std::nullopt;
  return describe(monitor);
}

Result<PhysicalPoint> pointer_position() {
  GdkDisplay *display = gdk_display_get_default();
  GdkSeat *seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice *pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer)
    return fail("no pointer on this display");
  GdkScreen *screen = nullptr;
  double x = 0;
  double y = 0;
  gdk_device_get_position_double(pointer, &screen, &x, &y);
  if (!screen)
    return fail("the pointer is on no screen");
  // The factor comes from the root window of the pointer's screen, not from the monitor under the
  // pointer, so one factor scales the whole screen.
  const int scale = gdk_window_get_scale_factor(gdk_screen_get_root_window(screen));
  return PhysicalPoint{x * scale, y * scale};
}

} // namespace shell::gtk
