#pragma once

#include "shell/app.hpp"
#include "shell/window.hpp"

namespace radio_velmora_tray {

// Moves `window` (logical inner size `width` x `height`) centred under the
// tray icon, `margin` below it, inside the work area of the icon's monitor;
// without a usable icon rectangle, above (or below) the pointer. Every
// failure leaves the window where it is.
void position_near_tray(const shell::AppHandle &app, const shell::Window &window, double width,
                        double height, double margin);

} // namespace radio_velmora_tray
