#pragma once

#include <string>

namespace shell {

// Everything a popup-style webview window can be built with.
struct WindowAttributes {
  std::string label;
  std::string page; // application page path, relative to the asset root
  std::string title;
  double width = 800;  // logical inner size
  double height = 600; // logical inner size
  bool resizable = true;
  bool minimizable = true;
  bool maximizable = true;
  bool visible = true;
  bool decorations = true;
  bool transparent = false;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool visible_on_all_workspaces = false;
  bool shadow = true;
  bool focused = true;       // may take the focus; shown focused
  bool webview_focus = true; // the webview takes keyboard focus
  bool skip_taskbar = false; // no task bar or pager entry
  bool autoplay = true;      // media may start without a user gesture
};

struct WindowEvent {
  enum class Kind {
    Focused,
    Unfocused,
    Moved,
    Resized,
    CloseRequested,
    Destroyed,
    ScaleFactorChanged,
    DragDrop,
    ThemeChanged,
  };
  Kind kind;
};

// The backdrops that the window-effects facility can put behind a
// transparent window.
enum class Backdrop {
  Glass,   // the platform's newest glass material, where it has one
  Popover, // a translucent, frosted popover panel
};

} // namespace shell
