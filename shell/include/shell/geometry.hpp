#pragma once

#include <cstdint>
#include <variant>

namespace shell {

struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const PhysicalPosition &, const PhysicalPosition &) = default;
};

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const PhysicalSize &, const PhysicalSize &) = default;
};

struct LogicalPosition {
  double x = 0;
  double y = 0;
  friend bool operator==(const LogicalPosition &, const LogicalPosition &) = default;
};

struct LogicalSize {
  double width = 0;
  double height = 0;
  friend bool operator==(const LogicalSize &, const LogicalSize &) = default;
};

// A point on the desktop in physical pixels, not rounded (the pointer).
struct PhysicalPoint {
  double x = 0;
  double y = 0;
  friend bool operator==(const PhysicalPoint &, const PhysicalPoint &) = default;
};

using Position = std::variant<PhysicalPosition, LogicalPosition>;
using Size = std::variant<PhysicalSize, LogicalSize>;

// A rectangle as the platform reports it: position and size, each either
// physical or logical.
struct Rect {
  Position position;
  Size size;
  friend bool operator==(const Rect &, const Rect &) = default;
};

struct PhysicalRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const PhysicalRect &, const PhysicalRect &) = default;
};

struct Monitor {
  PhysicalRect bounds;    // the whole screen area of the monitor
  PhysicalRect work_area; // the part not covered by panels
  double scale_factor = 1.0;
  friend bool operator==(const Monitor &, const Monitor &) = default;
};

} // namespace shell
