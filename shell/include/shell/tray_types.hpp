#pragma once

#include <optional>
#include <string>

#include "shell/geometry.hpp"

namespace shell {

enum class MouseButton { Left, Right, Middle };
enum class ButtonState { Up, Down };

struct TrayIconEvent {
  enum class Kind { Click, DoubleClick, Enter, Move, Leave };
  Kind kind = Kind::Click;
  std::string id;
  PhysicalPoint position; // the pointer
  Rect rect;              // the icon; meaningless for Leave
  MouseButton button = MouseButton::Left;
  ButtonState state = ButtonState::Up; // Click only
};

} // namespace shell
