#pragma once

// The GTK 3 + WebKitGTK 4.1 desktop backend on X11. This header includes no
// toolkit header.

#include <memory>

#include "shell/platform.hpp"

namespace shell::gtk {

// How the web views composite their pages.
enum class Acceleration {
  Never,  // software painting, no GL: the program's choice (see bench/README.md)
  Default // WebKit's own policy
};

struct PlatformOptions {
  Acceleration acceleration = Acceleration::Never;
};

// The backend for a program on the X11 desktop (XWayland under Wayland). GTK
// starts when the app's loop is about to run.
[[nodiscard]] std::shared_ptr<Platform> make_platform(PlatformOptions options = {});

} // namespace shell::gtk
