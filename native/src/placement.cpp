/*
 * Places a popup beside the tray icon. The anchor is the centre of the tray rectangle, or else the
 * pointer, and it picks a monitor: the one under that point, or the primary one. The logical size
 * and margin are scaled to physical pixels by that monitor's factor. The window goes below the
 * icon, or above the pointer, and is then clamped inside the work area with an inset.
 */
#include "placement.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <variant>

#include "app_state.hpp"
#include "popup_window.hpp"
#include "tray_texts.hpp"

namespace radio_velmora_tray {
namespace {

constexpr double minimum_edge_inset = 8;
constexpr double fallback_scale_factor = 1.0;

struct Anchor {
  shell::PhysicalPoint point;
  std::optional<double> bottom; // the icon's bottom edge; none for the pointer
};

// A pair of physical coordinates: x and y for a position, or width and height for a size.
struct Extent {
  double a;
  double b;
};

[[nodiscard]] Extent physical(const shell::Position &position, double scale) {
  if (const auto *p = std::get_if<shell::PhysicalPosition>(&position))
    return {static_cast<double>(p->x), static_cast<double>(p->y)};
  const auto &l = std::get<shell::LogicalPosition>(position);
  return {l.x * scale, l.y * scale};
}

[[nodiscard]] Extent physical(const shell::Size &size, double scale) {
  if (const auto *p = std::get_if<shell::PhysicalSize>(&size))
    return {static_cast<double>(p->width), static_cast<double>(p->height)};
  const auto &l = std::get<shell::LogicalSize>(size);
  return {l.width * scale, l.height * scale};
}

// A logical tray rectangle is always scaled by the factor of `main`.
[[nodiscard]] double tray_scale_factor(const shell::AppHandle &app) {
  // Falls back to 1.0 when the main popup or its scale factor is unavailable.
  const auto main = app.get_window(main_popup.label);
  if (!main)
    return fallback_scale_factor;
  return main->scale_factor().value_or(fallback_scale_factor);
}

[[nodiscard]] std::optional<shell::Rect> tray_rectangle(const shell::AppHandle &app) {
  // A rectangle stored by a tray event wins over asking the icon; a failed or empty answer gives
  // none.
  if (auto stored = app.state<AppState>().tray_rect.get())
    return stored;
  const auto tray = main_tray_icon(app);
  if (!tray)
    return std::nullopt;
  return tray->rect().value_or(std::nullopt);
}

[[nodiscard]] std::optional<Anchor> find_anchor(const shell::AppHandle &app) {
  const double k = tray_scale_factor(app);
  if (const auto rect = tray_rectangle(app)) {
    const auto [x, y] = physical(rect->position, k);
    const auto [w, h] = physical(rect->size, k);
    // A rectangle with zero width or height is unusable and falls through to the pointer.
    if (w > 0 && h > 0)
      return Anchor{{x + w / 2, y + h / 2}, y + h};
  }
  const auto pointer = app.cursor_position();
  if (!pointer)
    return std::nullopt;
  return Anchor{*pointer, std::nullopt};
}

// Rounds halves away from zero and saturates at the bounds of int32.
[[nodiscard]] std::int32_t to_pixel(double value) {
  // NaN maps to 0, because it would fail both bound tests and casting it to an integer is
  // undefined.
  if (std::isnan(value))
    return 0;
  const double rounded = std::round(value);
  constexpr auto low = std::numeric_limits<std::int32_t>::min();
  constexpr auto high = std::numeric_limits<std::int32_t>::max();
  if (rounded <= low)
    return low;
  if (rounded >= high)
    return high;
  return static_cast<std::int32_t>(rounded);
}

} // namespace

void position_near_tray(const shell::AppHandle &app, const shell::Window &window, double width,
                        double height, double margin) {
  const auto anchor = find_anchor(app);
  if (!anchor)
    return;
  auto monitor = app.monitor_from_point(anchor->point);
  if (!monitor)
    monitor = app.primary_monitor();
  if (!monitor)
    return;

  const double s = monitor->scale_factor;
  const double w = width * s;
  const double h = height * s;
  const double m = margin * s;
  const auto &area = monitor->work_area;
  const double left = area.x;
  const double top = area.y;
  const double right = left + area.width;
  const double bottom = top + area.height;

  double y = 0;
  if (anchor->bottom) {
    y = *anchor->bottom + m;
  } else {
    // For a pointer anchor, the popup goes above the pointer; if that crosses the work area's top,
    // it goes below instead.
    y = anchor->point.y - h - m;
    if (y < top)
      y = anchor->point.y + m;
  }
  // A popup running past the bottom is pulled up to end one margin above it.
  if (y + h > bottom)
    y = bottom - h - m;
  double x = anchor->point.x - w / 2;

  // With scale 2 and margin 8, m is 16 and 8 times 2 is 16, so the inset is 16 physical pixels.
  const double inset = std::max(m, minimum_edge_inset * s);
  // The upper bound never falls below the lower one, so a popup wider than the area minus insets
  // sticks to the left inset.
  x = std::clamp(x, left + inset, std::max(right - w - inset, left + inset));
  y = std::clamp(y, top + inset, std::max(bottom - h - inset, top + inset));
  shell::ignore(window.set_position({to_pixel(x), to_pixel(y)}));
}

} // namespace radio_velmora_tray
