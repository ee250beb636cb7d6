/*
 * Follows the X system tray manager of GDK's default screen: the window that owns the screen's
 * _NET_SYSTEM_TRAY_Sn selection, and the visual, orientation and foreground colour it advertises.
 * A GDK event filter sees every X event. A MANAGER message on the root window, the manager's
 * destruction, or a change to one of its three properties makes refresh() read the manager again,
 * and on_change is called only when the result differs. Each manager found carries a generation,
 * which stays the same only while the same window keeps the same visual and has not announced
 * itself anew.
 */
#include "tray_manager_watch.hpp"

#include <string>
#include <vector>

#include <X11/Xatom.h>
#include <gdk/gdkx.h>

namespace shell::gtk {
namespace {

// Reads a 32-bit property of `window` as the longs Xlib hands out.
std::vector<unsigned long> read_cardinals(Display *display, Window window, Atom property,
                                          Atom type) {
  Atom actual_type = None;
  int actual_format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char *data = nullptr;
  std::vector<unsigned long> values;
  // Offset and length count 32-bit units, so 64 covers the 12 values of _NET_SYSTEM_TRAY_COLORS.
  // With format 32, Xlib hands each value over as a long.
  const int status = XGetWindowProperty(display, window, property, 0, 64, False, type, &actual_type,
                                        &actual_format, &count, &remaining, &data);
  // A missing property, or one of another type or format, leaves the vector empty.
  if (status == Success && actual_type == type && actual_format == 32 && data != nullptr) {
    const auto *longs = reinterpret_cast<const unsigned long *>(data);
    values.assign(longs, longs + count);
  }
  // Xlib may allocate data even when the type or format did not match, so it is freed either way.
  if (data != nullptr) {
    XFree(data);
  }
  return values;
}

} // namespace

std::unique_ptr<TrayManagerWatch> TrayManagerWatch::create(GdkDisplay *display, Changed on_change) {
  // Only X11 displays have a tray manager; with any other GDK backend there is no watch.
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) {
    return nullptr;
  }
  std::unique_ptr<TrayManagerWatch> watch(new TrayManagerWatch(display, std::move(on_change)));
  // Counted as announced, so the first manager found gets generation 1.
  watch->manager_ = watch->next_manager(true);
  return watch;
}

TrayManagerWatch::TrayManagerWatch(GdkDisplay *display, Changed on_change)
    : display_(display), xdisplay_(gdk_x11_display_get_xdisplay(display)),
      on_change_(std::move(on_change)) {
  GdkScreen *screen = gdk_display_get_default_screen(display);
  const int number = gdk_x11_screen_get_screen_number(screen);
  root_ = RootWindow(xdisplay_, number);
  // The selection is per screen, e.g. _NET_SYSTEM_TRAY_S0 on screen 0.
  selection_ =
      XInternAtom(xdisplay_, ("_NET_SYSTEM_TRAY_S" + std::to_string(number)).c_str(), False);
  manager_atom_ = XInternAtom(xdisplay_, "MANAGER", False);
  colors_atom_ = XInternAtom(xdisplay_, "_NET_SYSTEM_TRAY_COLORS", False);
  visual_atom_ = XInternAtom(xdisplay_, "_NET_SYSTEM_TRAY_VISUAL", False);
  orientation_atom_ = XInternAtom(xdisplay_, "_NET_SYSTEM_TRAY_ORIENTATION", False);

  // MANAGER messages go to the root window with StructureNotifyMask.
  GdkWindow *root = gdk_screen_get_root_window(screen);
  gdk_window_set_events(
      root, static_cast<GdkEventMask>(gdk_window_get_events(root) | GDK_STRUCTURE_MASK));
  // A null window installs the filter for all windows, so it also sees events on the manager's own
  // window.
  gdk_window_add_filter(nullptr, &TrayManagerWatch::filter, this);
}

TrayManagerWatch::~TrayManagerWatch() {
  gdk_window_remove_filter(nullptr, &TrayManagerWatch::filter, this);
}

GdkFilterReturn TrayManagerWatch::filter(GdkXEvent *xevent, GdkEvent *, gpointer self) {
  static_cast<TrayManagerWatch *>(self)->on_xevent(*static_cast<XEvent *>(xevent));
  return GDK_FILTER_CONTINUE;
}

void TrayManagerWatch::on_xevent(const XEvent &event) {
  const Window current = manager_ ? manager_->window : None;
  switch (event.type) {
  case ClientMessage:
    // In a MANAGER message l[1] is the selection just taken, so managers of other selections are
    // ignored.
    if (event.xclient.window == root_ && event.xclient.message_type == manager_atom_ &&
        static_cast<Atom>(event.xclient.data.l[1]) == selection_) {
      refresh(true);
    }
    break;
  case DestroyNotify:
    // The manager's window is gone; a successor, if any, is looked up at once.
    if (current != None && event.xdestroywindow.window == current) {
      refresh(false);
    }
    break;
  case PropertyNotify:
    if (current != None && event.xproperty.window == current &&
        (event.xproperty.atom == colors_atom_ || event.xproperty.atom == visual_atom_ ||
         event.xproperty.atom == orientation_atom_)) {
      refresh(false);
    }
    break;
  default:
    break;
  }
}

void TrayManagerWatch::refresh(bool announced) {
  std::optional<TrayManager> found = next_manager(announced);
  // An unchanged manager, generation included, calls no one.
  if (found == manager_) {
    return;
  }
  manager_ = found;
  if (on_change_) {
    on_change_();
  }
}

std::optional<TrayManager> TrayManagerWatch::next_manager(bool announced) {
  std::optional<TrayManager> found = find_manager();
  if (found) {
    // An icon docks with the manager's visual: a new visual asks for a new icon.
    const bool same = !announced && manager_ && manager_->window == found->window &&
                      manager_->visual == found->visual;
    found->generation = same ? manager_->generation : ++generation_;
  }
  return found;
}

std::optional<TrayManager> TrayManagerWatch::find_manager() const {
  std::optional<TrayManager> found;
  // The owner can vanish at any moment, and every request on its window would then raise
  // BadWindow; the trap catches those errors instead of letting them abort.
  gdk_x11_display_error_trap_push(display_);
  // Held so that the owner cannot go between the look-up and the watch.
  XGrabServer(xdisplay_);
  const Window owner = XGetSelectionOwner(xdisplay_, selection_);
  if (owner != None) {
    XSelectInput(xdisplay_, owner, StructureNotifyMask | PropertyChangeMask);
  }
  XUngrabServer(xdisplay_);
  // Flushes so that the ungrab reaches the server now, not at the next request.
  XFlush(xdisplay_);
  if (owner != None) {
    // Generation 0 here; next_manager sets the real one.
    found = TrayManager{0, owner, read_visual(owner), read_vertical(owner), read_foreground(owner)};
  }
  const bool failed = gdk_x11_display_error_trap_pop(display_) != 0;
  if (failed) {
    found.reset(); // the owner went while we read it; its successor will announce itself
  }
  return found;
}

std::optional<Rgb> TrayManagerWatch::read_foreground(Window window) const {
  return tray_colors_foreground(read_cardinals(xdisplay_, window, colors_atom_, XA_CARDINAL));
}

VisualID TrayManagerWatch::read_visual(Window window) const {
  const auto values = read_cardinals(xdisplay_, window, visual_atom_, XA_VISUALID);
  // Zero when the manager advertises no visual.
  return values.empty() ? 0 : static_cast<VisualID>(values.front());
}

bool TrayManagerWatch::read_vertical(Window window) const {
  // The orientation property holds 0 for horizontal and 1 for vertical; a missing one counts as
  // horizontal.
  constexpr unsigned long orientation_vertical = 1;
  const auto values = read_cardinals(xdisplay_, window, orientation_atom_, XA_CARDINAL);
  return !values.empty() && values.front() == orientation_vertical;
}

} // namespace shell::gtk
