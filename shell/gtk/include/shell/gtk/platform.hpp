#pragma once

// The GTK 3 + WebKitGTK 4.1 desktop backend on X11. This header includes no
// toolkit header.

#include <memory>
#include <span>
#include <string_view>

#include "shell/platform.hpp"

namespace shell::gtk {

// How the web views composite their pages.
enum class Acceleration {
  Never,  // software painting, no GL: the program's choice (see bench/README.md)
  Default // WebKit's own policy
};

struct PlatformOptions {
  Acceleration acceleration = Acceleration::Never;
  // The font families the pages' stylesheets name (WebAssetTable::
  // font_families): the web processes' font matcher looks each one up by
  // its own name only, which is the one answer it accepts, rather than
  // testing the desktop's whole fallback list for each of them. Programs
  // the app opens get the font configuration it was started with.
  std::span<const std::string_view> page_font_families{};
};

// The backend for a program on the X11 desktop (XWayland under Wayland). GTK
// starts when the app's loop is about to run. Sets the environment for the
// web processes: call before any thread starts.
[[nodiscard]] std::shared_ptr<Platform> make_platform(PlatformOptions options = {});

} // namespace shell::gtk
