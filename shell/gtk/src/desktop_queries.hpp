#pragma once

// Monitors and the pointer as GDK sees them, in physical pixels: GDK works in
// logical units of its window scale, which these multiply back out.

#include <optional>

#include "shell/error.hpp"
#include "shell/geometry.hpp"

namespace shell::gtk {

[[nodiscard]] std::optional<Monitor> monitor_at(PhysicalPoint point);
[[nodiscard]] std::optional<Monitor> primary_monitor();
[[nodiscard]] Result<PhysicalPoint> pointer_position();

} // namespace shell::gtk
