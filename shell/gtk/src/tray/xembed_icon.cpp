#include "xembed_icon.hpp"

#include <algorithm>
#include <cstdlib>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>
#include <gtk/gtkx.h>

#include "icon_render.hpp"
#include "signal.hpp"

namespace shell::gtk {
namespace {

constexpr long system_tray_request_dock = 0;
// Until the host tells the panel's thickness; the usual one.
constexpr int initial_side = 22;

// With this set in the environment, the plug also carries its tooltip text
// in the _SHELL_TRAY_TOOLTIP property, where a test can read it.
constexpr const char *tooltip_property_switch = "SHELL_TRAY_TOOLTIP_PROPERTY";

std::optional<MouseButton> mouse_button(guint button) {
  switch (button) {
  case GDK_BUTTON_PRIMARY:
    return MouseButton::Left;
  case GDK_BUTTON_MIDDLE:
    return MouseButton::Middle;
  case GDK_BUTTON_SECONDARY:
    return MouseButton::Right;
  default:
    return std::nullopt;
  }
}

double channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) {
    return 0;
  }
  int shift = 0;
  while (((mask >> shift) & 1UL) == 0) {
    ++shift;
  }
  return static_cast<double>((pixel & mask) >> shift) / static_cast<double>(mask >> shift);
}

Window xid_of(GtkWidget *widget) {
  return gdk_x11_window_get_xid(gtk_widget_get_window(widget));
}

} // namespace

XEmbedIcon::XEmbedIcon(TrayManagerWatch &watch, const TrayManager &manager,
                       const TrayAttributes &attributes, GtkMenu *menu, Hooks hooks)
    : watch_(watch), manager_(manager), attributes_(attributes), menu_(menu),
      hooks_(std::move(hooks)) {
  if (menu_ != nullptr) {
    connect_signal<&XEmbedIcon::on_menu_deactivate>(menu_, "deactivate", this);
  }
  create_plug();
  send_dock_request();
}

XEmbedIcon::~XEmbedIcon() {
  for (const guint source : {undock_source_, resize_source_}) {
    if (source != 0) {
      g_source_remove(source);
    }
  }
  if (menu_ != nullptr) {
    g_signal_handlers_disconnect_by_data(menu_, this);
    if (menu_open_) {
      gtk_menu_popdown(menu_);
    }
  }
  g_signal_handlers_disconnect_by_data(plug_, this);
  gtk_widget_destroy(plug_);
}

void XEmbedIcon::create_plug() {
  plug_ = gtk_plug_new(0);
  // Some hosts remember their icons by window title: keep it the same.
  gtk_window_set_title(GTK_WINDOW(plug_), g_get_application_name());
  gtk_widget_set_app_paintable(plug_, TRUE);
  gtk_widget_set_size_request(plug_, initial_side, initial_side);
  if (manager_.visual != 0) {
    GdkScreen *screen = gdk_display_get_default_screen(watch_.display());
    if (GdkVisual *visual = gdk_x11_screen_lookup_visual(screen, manager_.visual)) {
      gtk_widget_set_visual(plug_, visual);
    }
  }
  gtk_widget_add_events(plug_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                   GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK |
                                   GDK_POINTER_MOTION_MASK);
  connect_signals();
  gtk_widget_realize(plug_);
  GdkWindow *window = gtk_widget_get_window(plug_);
  if (gdk_visual_get_depth(gdk_window_get_visual(window)) != 32) {
    // Without an alpha channel the panel shows through only as the parent's
    // background; drawing straight onto the window keeps it there.
    parent_relative_ = true;
    XSetWindowBackgroundPixmap(watch_.xdisplay(), xid_of(plug_), ParentRelative);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_widget_set_double_buffered(plug_, FALSE);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
  gtk_widget_set_has_tooltip(plug_, TRUE);
  publish_tooltip_property();
  // A plug only marks itself mapped in _XEMBED_INFO; the host maps it.
  gtk_widget_show(plug_);
}

void XEmbedIcon::send_dock_request() {
  Display *display = watch_.xdisplay();
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = manager_.window;
  event.xclient.message_type = XInternAtom(display, "_NET_SYSTEM_TRAY_OPCODE", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = CurrentTime;
  event.xclient.data.l[1] = system_tray_request_dock;
  event.xclient.data.l[2] = static_cast<long>(xid_of(plug_));
  gdk_x11_display_error_trap_push(watch_.display());
  XSendEvent(display, manager_.window, False, NoEventMask, &event);
  XSync(display, False);
  // A manager that went meanwhile is followed by a DestroyNotify.
  gdk_x11_display_error_trap_pop_ignored(watch_.display());
}

void XEmbedIcon::connect_signals() {
  connect_drawing();
  connect_pointer();
  // GtkPlug destroys itself when its host goes, unless this says no.
  connect_signal<&XEmbedIcon::on_delete>(plug_, "delete-event", this);
}

void XEmbedIcon::connect_drawing() {
  connect_signal<&XEmbedIcon::on_draw>(plug_, "draw", this);
  connect_signal<&XEmbedIcon::on_size_allocate>(plug_, "size-allocate", this);
  connect_signal<&XEmbedIcon::on_query_tooltip>(plug_, "query-tooltip", this);
}

void XEmbedIcon::connect_pointer() {
  for (const char *signal : {"button-press-event", "button-release-event"}) {
    connect_signal<&XEmbedIcon::on_button_event>(plug_, signal, this);
  }
  for (const char *signal : {"enter-notify-event", "leave-notify-event"}) {
    connect_signal<&XEmbedIcon::on_crossing_event>(plug_, signal, this);
  }
  connect_signal<&XEmbedIcon::on_motion_event>(plug_, "motion-notify-event", this);
}

gboolean XEmbedIcon::on_draw(GtkWidget * /*plug*/, cairo_t *cr) {
  const bool handled = draw(cr);
  if (hooks_.drawn)
    hooks_.drawn();
  return static_cast<gboolean>(handled);
}

void XEmbedIcon::on_size_allocate(GtkWidget * /*plug*/, GdkRectangle *allocation) {
  allocated(*allocation);
}

gboolean XEmbedIcon::on_query_tooltip(GtkWidget * /*plug*/, gint /*x*/, gint /*y*/,
                                      gboolean /*keyboard*/, GtkTooltip *tooltip) {
  return static_cast<gboolean>(query_tooltip(tooltip));
}

gboolean XEmbedIcon::on_button_event(GtkWidget * /*plug*/, GdkEventButton *event) {
  on_button(*event);
  return TRUE;
}

gboolean XEmbedIcon::on_crossing_event(GtkWidget * /*plug*/, GdkEventCrossing *event) {
  on_crossing(*event);
  return FALSE;
}

gboolean XEmbedIcon::on_motion_event(GtkWidget * /*plug*/, GdkEventMotion *event) {
  on_motion(*event);
  return FALSE;
}

void XEmbedIcon::on_menu_deactivate(GtkMenuShell * /*menu*/) {
  menu_closed();
}

// The host let go: the plug hides and the owner hears of it from the loop.
gboolean XEmbedIcon::on_delete(GtkWidget *plug, GdkEvent * /*event*/) {
  gtk_widget_hide(plug);
  if (undock_source_ == 0) {
    undock_source_ = g_idle_add(
        +[](gpointer icon) {
          auto *undocked = static_cast<XEmbedIcon *>(icon);
          undocked->undock_source_ = 0;
          // The hook may destroy this icon.
          const auto hook = undocked->hooks_.on_undocked;
          if (hook) {
            hook();
          }
          return G_SOURCE_REMOVE;
        },
        this);
  }
  return TRUE;
}

// Hosts fix the panel's thickness and take the icon's length from its
// request: ask for a square as thick as the panel. A request made while GTK
// allocates is not passed on to the host, so it waits for the loop.
void XEmbedIcon::allocated(const GdkRectangle &allocation) {
  const int side = manager_.vertical ? allocation.width : allocation.height;
  int width = 0;
  int height = 0;
  gtk_widget_get_size_request(plug_, &width, &height);
  if (side <= 0 || (width == side && height == side)) {
    return;
  }
  wanted_side_ = side;
  if (resize_source_ == 0) {
    resize_source_ = g_idle_add(
        +[](gpointer self) {
          auto *icon = static_cast<XEmbedIcon *>(self);
          icon->resize_source_ = 0;
          gtk_widget_set_size_request(icon->plug_, icon->wanted_side_, icon->wanted_side_);
          return G_SOURCE_REMOVE;
        },
        this);
  }
}

void XEmbedIcon::tooltip_changed() {
  publish_tooltip_property();
  if (!menu_open_) {
    gtk_widget_trigger_tooltip_query(plug_); // a tooltip on screen shows the new text
  }
}

bool XEmbedIcon::query_tooltip(GtkTooltip *tooltip) const {
  if (menu_open_ || (hooks_.popup_shown && hooks_.popup_shown())) {
    return false;
  }
  gtk_tooltip_set_text(tooltip, attributes_.tooltip.c_str());
  return true;
}

void XEmbedIcon::publish_tooltip_property() {
  if (std::getenv(tooltip_property_switch) == nullptr) {
    return;
  }
  Display *display = watch_.xdisplay();
  const std::string &text = attributes_.tooltip;
  XChangeProperty(display, xid_of(plug_), XInternAtom(display, "_SHELL_TRAY_TOOLTIP", False),
                  XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char *>(text.data()),
                  static_cast<int>(text.size()));
}

void XEmbedIcon::manager_changed(const TrayManager &manager) {
  const bool recolour = manager.foreground != manager_.foreground;
  manager_ = manager;
  if (recolour) {
    gtk_widget_queue_draw(plug_);
  }
}

std::optional<Rect> XEmbedIcon::rect() const {
  if (gtk_widget_get_window(plug_) == nullptr || !gtk_plug_get_embedded(GTK_PLUG(plug_))) {
    return std::nullopt;
  }
  return window_rect();
}

// Asked of the X server in its own pixels: GDK's units are whole logical
// pixels, which at a scale of two lose every odd pixel.
Rect XEmbedIcon::window_rect() const {
  Display *display = watch_.xdisplay();
  Window root = None;
  Window child = None;
  int x = 0;
  int y = 0;
  unsigned width = 0;
  unsigned height = 0;
  unsigned border = 0;
  unsigned depth = 0;
  gdk_x11_display_error_trap_push(watch_.display());
  XGetGeometry(display, xid_of(plug_), &root, &x, &y, &width, &height, &border, &depth);
  XTranslateCoordinates(display, xid_of(plug_), root, 0, 0, &x, &y, &child);
  gdk_x11_display_error_trap_pop_ignored(watch_.display());
  return Rect{PhysicalPosition{x, y}, PhysicalSize{width, height}};
}

bool XEmbedIcon::draw(cairo_t *cr) {
  GdkWindow *window = gtk_widget_get_window(plug_);
  const int scale = gdk_window_get_scale_factor(window);
  // The size the host gave, in device pixels; the allocation can lag.
  const int width = gdk_window_get_width(window) * scale;
  const int height = gdk_window_get_height(window) * scale;
  if (parent_relative_) {
    XClearArea(watch_.xdisplay(), xid_of(plug_), 0, 0, 0, 0, False);
  } else {
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
  }
  if (!attributes_.icon) {
    return true;
  }
  std::optional<Rgb> colour;
  bool rimmed = false;
  if (attributes_.icon_is_template) {
    const std::optional<Rgb> suited = panel_glyph_colour(width, height);
    rimmed = !suited;
    colour = suited.value_or(theme_foreground());
  }
  const CairoSurfacePtr source = source_surface(*attributes_.icon, colour);
  const int size = std::min(width, height);
  if (!source || size <= 0) {
    return true;
  }
  CairoSurfacePtr icon = render_square(source.get(), size);
  if (rimmed) {
    // Neither the host's colours nor its background are known (a 32-bit
    // host composites the icon itself): a rim keeps the shape on any panel.
    icon = with_rim(icon.get(), *colour, contrasting_foreground(*colour));
  }
  cairo_save(cr);
  cairo_scale(cr, 1.0 / scale, 1.0 / scale);
  cairo_set_source_surface(cr, icon.get(), (width - size) / 2, (height - size) / 2);
  cairo_paint(cr);
  cairo_restore(cr);
  return true;
}

std::optional<Rgb> XEmbedIcon::panel_glyph_colour(int width, int height) {
  if (manager_.foreground) {
    return manager_.foreground;
  }
  if (parent_relative_ && width > 0 && height > 0) {
    if (const auto background = sample_background()) {
      return contrasting_foreground(*background);
    }
  }
  return std::nullopt;
}

// The panel as it shows through the cleared window, at its top left pixel.
std::optional<Rgb> XEmbedIcon::sample_background() {
  Display *display = watch_.xdisplay();
  gdk_x11_display_error_trap_push(watch_.display());
  XImage *image = XGetImage(display, xid_of(plug_), 0, 0, 1, 1, AllPlanes, ZPixmap);
  gdk_x11_display_error_trap_pop_ignored(watch_.display());
  if (image == nullptr) {
    return std::nullopt;
  }
  const unsigned long pixel = XGetPixel(image, 0, 0);
  const Rgb background{channel(pixel, image->red_mask), channel(pixel, image->green_mask),
                       channel(pixel, image->blue_mask)};
  XDestroyImage(image);
  return background;
}

void XEmbedIcon::on_button(const GdkEventButton &event) {
  const auto button = mouse_button(event.button);
  if (!button) {
    return;
  }
  switch (event.type) {
  case GDK_BUTTON_PRESS:
    emit(TrayIconEvent::Kind::Click, event.x, event.y, *button, ButtonState::Down);
    if (*button == MouseButton::Right ||
        (*button == MouseButton::Left && attributes_.menu_on_left_click)) {
      popup_menu(reinterpret_cast<const GdkEvent *>(&event));
    }
    break;
  case GDK_2BUTTON_PRESS:
    emit(TrayIconEvent::Kind::DoubleClick, event.x, event.y, *button, ButtonState::Down);
    break;
  case GDK_BUTTON_RELEASE:
    emit(TrayIconEvent::Kind::Click, event.x, event.y, *button, ButtonState::Up);
    break;
  default:
    break;
  }
}

void XEmbedIcon::on_crossing(const GdkEventCrossing &event) {
  // The open menu holds the pointer: the icon is left until it closes.
  if (!menu_open_) {
    pointer_moved(event.x, event.y);
  }
}

// Crossing events also come when grabs start and end (the menu opening and
// closing) and when windows are stacked anew; whether the pointer is over
// the icon is asked of the X server instead.
void XEmbedIcon::pointer_moved(double window_x, double window_y) {
  const bool inside = pointer_over_icon();
  if (inside == pointer_inside_) {
    return;
  }
  pointer_inside_ = inside;
  emit(inside ? TrayIconEvent::Kind::Enter : TrayIconEvent::Kind::Leave, window_x, window_y,
       MouseButton::Left, ButtonState::Up);
}

void XEmbedIcon::on_motion(const GdkEventMotion &event) {
  emit(TrayIconEvent::Kind::Move, event.x, event.y, MouseButton::Left, ButtonState::Up);
}

void XEmbedIcon::popup_menu(const GdkEvent *trigger) {
  if (menu_ == nullptr) {
    return;
  }
  gtk_widget_set_has_tooltip(plug_, FALSE);
  menu_open_ = true;
  // The menu takes the pointer away from the icon: that is leaving it.
  if (pointer_inside_) {
    pointer_inside_ = false;
    emit(TrayIconEvent::Kind::Leave, 0, 0, MouseButton::Left, ButtonState::Up);
  }
  gtk_menu_popup_at_widget(menu_, plug_, GDK_GRAVITY_SOUTH_WEST, GDK_GRAVITY_NORTH_WEST, trigger);
  if (!gtk_widget_get_visible(GTK_WIDGET(menu_))) {
    menu_closed();
  }
}

void XEmbedIcon::menu_closed() {
  if (!menu_open_) {
    return;
  }
  menu_open_ = false;
  gtk_widget_set_has_tooltip(plug_, TRUE);
  // While the menu held the pointer, the icon heard nothing of its way.
  pointer_moved(0, 0);
}

bool XEmbedIcon::pointer_over_icon() const {
  GdkDevice *pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(watch_.display()));
  GdkWindow *window = gtk_widget_get_window(plug_);
  return pointer != nullptr && window != nullptr &&
         gdk_device_get_window_at_position(pointer, nullptr, nullptr) == window;
}

void XEmbedIcon::emit(TrayIconEvent::Kind kind, double window_x, double window_y,
                      MouseButton button, ButtonState state) {
  if (!hooks_.on_event) {
    return;
  }
  const int scale = gdk_window_get_scale_factor(gtk_widget_get_window(plug_));
  TrayIconEvent event;
  event.kind = kind;
  event.id = attributes_.id;
  event.rect = window_rect();
  const auto origin = std::get<PhysicalPosition>(event.rect.position);
  event.position = PhysicalPoint{origin.x + window_x * scale, origin.y + window_y * scale};
  event.button = button;
  event.state = state;
  hooks_.on_event(event);
}

} // namespace shell::gtk
