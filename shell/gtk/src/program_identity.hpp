#pragma once

// How the desktop knows the program: its program name (the X window class
// and the application id, under which WebKit also publishes the page's media
// session over MPRIS), its display name and its default window icon.

#include "shell/context.hpp"

namespace shell::gtk {

// Before GTK starts.
void set_program_identity(const Identity &identity);
// Once GTK runs.
void set_default_window_icon(const Image &icon);

} // namespace shell::gtk
