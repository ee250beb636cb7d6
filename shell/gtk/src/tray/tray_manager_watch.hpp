#pragma once

// Follows the X tray manager of the default screen: the owner of the
// _NET_SYSTEM_TRAY_S<screen> selection, the visual it asks icons to use and
// the colours it publishes. A new manager announces itself with a MANAGER
// message on the root window; an old one goes when its window is destroyed.

#include <functional>
#include <memory>
#include <optional>

#include <X11/Xlib.h>
#include <gdk/gdk.h>

#include "tray_colors.hpp"

namespace shell::gtk {

struct TrayManager {
  // Counts the managers seen: a new one can reuse its predecessor's window id.
  unsigned generation = 0;
  Window window = None;
  VisualID visual = 0;           // 0: the screen's default visual
  bool vertical = false;         // _NET_SYSTEM_TRAY_ORIENTATION
  std::optional<Rgb> foreground; // from _NET_SYSTEM_TRAY_COLORS
  friend bool operator==(const TrayManager &, const TrayManager &) = default;
};

class TrayManagerWatch {
public:
  using Changed = std::function<void()>;

  // Null when the display is not an X display.
  [[nodiscard]] static std::unique_ptr<TrayManagerWatch> create(GdkDisplay *display,
                                                                Changed on_change);
  ~TrayManagerWatch();
  TrayManagerWatch(const TrayManagerWatch &) = delete;
  TrayManagerWatch &operator=(const TrayManagerWatch &) = delete;

  [[nodiscard]] const std::optional<TrayManager> &manager() const { return manager_; }
  [[nodiscard]] Display *xdisplay() const { return xdisplay_; }
  [[nodiscard]] GdkDisplay *display() const { return display_; }

private:
  TrayManagerWatch(GdkDisplay *display, Changed on_change);
  static GdkFilterReturn filter(GdkXEvent *xevent, GdkEvent *event, gpointer self);
  void on_xevent(const XEvent &event);
  void refresh(bool announced);
  // The current owner; a new generation when it was announced or is another window.
  [[nodiscard]] std::optional<TrayManager> next_manager(bool announced);
  [[nodiscard]] std::optional<TrayManager> find_manager() const;
  [[nodiscard]] std::optional<Rgb> read_foreground(Window window) const;
  [[nodiscard]] VisualID read_visual(Window window) const;
  [[nodiscard]] bool read_vertical(Window window) const;

  GdkDisplay *display_;
  Display *xdisplay_;
  Window root_;
  Atom selection_;
  Atom manager_atom_;
  Atom colors_atom_;
  Atom visual_atom_;
  Atom orientation_atom_;
  Changed on_change_;
  std::optional<TrayManager> manager_;
  unsigned generation_ = 0;
};

} // namespace shell::gtk
