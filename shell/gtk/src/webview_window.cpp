/*
 * Wraps a GTK top-level window that holds one WebKit web view and reports its window-manager
 * events to the host under the window's label. create checks for a display, then builds and
 * realizes the window and keeps the attributes in waiting_. start_page later makes the view from
 * the shared WebContext and loads the page, once. detach runs once, from the destroy signal or the
 * destructor, and disconnects every handler carrying this on the screen, settings and window.
 * Positions are kept in physical pixels and applied straight to the X window.
 */
#include "webview_window.hpp"

#include <gdk/gdkx.h>

#include <cmath>
#include <utility>

#include "signal.hpp"

namespace shell::gtk {

namespace {

// Rounds to the nearest integer but never below 1, so a zero or negative size still gives a valid
// request: 0.4 gives 1 and 799.6 gives 800.
int logical_size(double size) {
  return std::max(1, static_cast<int>(std::lround(size)));
}

// Rounds toward minus infinity, where integer division rounds toward zero: -3 over a scale of 2
// gives -2, not -1, so a physical point left of the origin maps to the logical pixel that holds
// it.
int floor_div(int value, int divisor) {
  return static_cast<int>(std::floor(static_cast<double>(value) / divisor));
}

// Move and close are always allowed, and the rest follow the attributes: a window that is only
// resizable gets MOVE|CLOSE|RESIZE.
GdkWMFunction allowed_functions(const WindowAttributes &attributes) {
  int functions = GDK_FUNC_MOVE | GDK_FUNC_CLOSE;
  if (attributes.resizable)
    functions |= GDK_FUNC_RESIZE;
  if (attributes.minimizable)
    functions |= GDK_FUNC_MINIMIZE;
  if (attributes.maximizable)
    functions |= GDK_FUNC_MAXIMIZE;
  return static_cast<GdkWMFunction>(functions);
}

} // namespace

WebviewWindow::WebviewWindow(const WindowAttributes &attributes, WebviewHost &host,
                             std::shared_ptr<Registry> registry)
    : label_(attributes.label), host_(host), registry_(std::move(registry)),
      bridge_(attributes.label, host) {
  // Registered from construction, so the destructor's remove matches even when build or start_page
  // never ran.
  registry_->add(this);
}

Result<std::unique_ptr<WebviewWindow>> WebviewWindow::create(const WindowAttributes &attributes,
                                                             WebviewHost &host, bool skip_taskbar,
                                                             std::shared_ptr<Registry> registry) {
  // Checked before anything is made, because gtk_window_new needs an open display.
  if (!gdk_display_get_default())
    return fail("no display: GTK has not started");
  std::unique_ptr<WebviewWindow> window(new WebviewWindow(attributes, host, std::move(registry)));
  window->build(attributes, skip_taskbar);
  return window;
}

void WebviewWindow::build(const WindowAttributes &attributes, bool skip_taskbar) {
  // Kept until start_page builds the view from them. Until then deliver_event drops events.
  waiting_ = attributes;
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow *window = GTK_WINDOW(window_);
  gtk_window_set_title(window, attributes.title.c_str());
  gtk_window_set_decorated(window, attributes.decorations);
  gtk_window_set_resizable(window, attributes.resizable);
  gtk_window_set_default_size(window, logical_size(attributes.width),
                              logical_size(attributes.height));
  // Its size from the start, before the web view that fills it is in.
  gtk_widget_set_size_request(window_, logical_size(attributes.width),
                              logical_size(attributes.height));
  gtk_window_set_keep_above(window, attributes.always_on_top);
  // The two hints contradict each other, so keep-below applies only when keep-above is off, and
  // above wins.
  gtk_window_set_keep_below(window, attributes.always_on_bottom && !attributes.always_on_top);
  if (attributes.visible_on_all_workspaces)
    gtk_window_stick(window);
  // Either the attributes or the caller's flag keeps the window out of the task bar and the pager.
  gtk_window_set_skip_taskbar_hint(window, attributes.skip_taskbar || skip_taskbar);
  gtk_window_set_skip_pager_hint(window, attributes.skip_taskbar || skip_taskbar);
  // A window that may not take the focus never gets it, not even when shown.
  gtk_window_set_accept_focus(window, attributes.focused);
  gtk_window_set_focus_on_map(window, attributes.focused);
  // An RGBA visual lets the window's alpha reach the compositor, and app-paintable stops GTK from
  // painting an opaque background. The screen is watched so the view can be renewed if compositing
  // starts later.
  if (attributes.transparent) {
    if (GdkVisual *visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window_)))
      gtk_widget_set_visual(window_, visual);
    gtk_widget_set_app_paintable(window_, TRUE);
    screen_ = gtk_widget_get_screen(window_);
    connect_signal<&WebviewWindow::on_composited_changed>(screen_, "composited-changed", this);
  }

  connect_signal<&WebviewWindow::on_focus_in>(window_, "focus-in-event", this);
  connect_signal<&WebviewWindow::on_focus_out>(window_, "focus-out-event", this);
  connect_signal<&WebviewWindow::on_configure>(window_, "configure-event", this);
  connect_signal<&WebviewWindow::on_delete>(window_, "delete-event", this);
  connect_signal<&WebviewWindow::on_destroy>(window_, "destroy", this);
  // Show and hide are heard only for focus-taking windows, the only kind the registry's observers
  // are told about.
  if (attributes.focused) {
    connect_signal<&WebviewWindow::on_shown_or_hidden>(window_, "show", this);
    connect_signal<&WebviewWindow::on_shown_or_hidden>(window_, "hide", this);
  }
  connect_signal<&WebviewWindow::on_scale_changed>(window_, "notify::scale-factor", this);
  settings_ = gtk_widget_get_settings(window_);
  connect_signal<&WebviewWindow::on_theme_changed>(settings_, "notify::gtk-theme-name", this);
  connect_signal<&WebviewWindow::on_theme_changed>(
      settings_, "notify::gtk-application-prefer-dark-theme", this);

  // Realized now so the GdkWindow exists for the function hint below and for place_exactly, even
  // before the window is shown.
  gtk_widget_realize(window_);
  gdk_window_set_functions(gtk_widget_get_window(window_), allowed_functions(attributes));
  if (attributes.visible)
    gtk_widget_show(window_);
}

void WebviewWindow::start_page(WebContext &web) {
  // Returns early after destruction and on any second call, because waiting_ is emptied below.
  if (!window_ || !waiting_)
    return;
  // Taken out of waiting_ before the view is made, so deliver_event forwards to the bridge from
  // here on.
  const WindowAttributes attributes = *std::exchange(waiting_, std::nullopt);
  web_ = &web;
  // The view gets the bridge's content manager, and attach lets the bridge reach the page through
  // it.
  view_ = web.create_view(bridge_.content(), host_, attributes.autoplay);
  bridge_.attach(view_);
  // The pages are the program's own UI: a right click or Shift+F10 opens no
  // browser menu (Back, Reload, ...), which would also take the focus away.
  g_signal_connect(view_, "context-menu", G_CALLBACK(+[](WebKitWebView *) { return TRUE; }),
                   nullptr);
  GtkWidget *view = GTK_WIDGET(view_);
  gtk_widget_set_size_request(view, logical_size(attributes.width),
                              logical_size(attributes.height));
  if (attributes.transparent) {
    // A fully clear page background, so the page's own transparency shows through the RGBA window.
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view_, &clear);
  }
  gtk_container_add(GTK_CONTAINER(window_), view);
  gtk_widget_show(view);
  // The view either takes the focus now or can never take keyboard focus.
  if (attributes.webview_focus)
    gtk_widget_grab_focus(view);
  else
    gtk_widget_set_can_focus(view, FALSE);
  // Loaded last, once the view is in the window and its focus is settled.
  webkit_web_view_load_uri(view_, WebContext::page_url(attributes.page).c_str());
}

WebviewWindow::~WebviewWindow() {
  // Removed first, so the registry never lists a dying window. detach returns null if the destroy
  // signal already ran, and then the widget is not destroyed a second time.
  registry_->remove(this);
  if (GtkWidget *window = detach())
    gtk_widget_destroy(window);
}

GtkWidget *WebviewWindow::detach() {
  // Read before window_ is cleared, because shown_with_focus tests window_.
  const bool was_shown = shown_with_focus();
  GtkWidget *window = std::exchange(window_, nullptr);
  if (!window)
    return nullptr;
  // The backdrop is released first, because it was built on window_.
  backdrop_.reset();
  if (screen_)
    g_signal_handlers_disconnect_by_data(screen_, this);
  g_signal_handlers_disconnect_by_data(settings_, this);
  g_signal_handlers_disconnect_by_data(window, this);
  // The bridge drops the view before view_ is cleared here.
  bridge_.attach(nullptr);
  view_ = nullptr;
  // Its hiding on the way out goes unheard now.
  if (was_shown)
    registry_->focus_window_shown_or_hidden();
  return window;
}

bool WebviewWindow::shown_with_focus() const {
  // accept_focus marks a focus-taking window, since build sets it from attributes.focused.
  return window_ && gtk_widget_get_visible(window_) &&
         gtk_window_get_accept_focus(GTK_WINDOW(window_));
}

Result<void> WebviewWindow::alive() const {
  if (!window_)
    return fail("the window has been destroyed");
  return {};
}

void WebviewWindow::skip_taskbar() {
  if (!window_)
    return;
  // One-way: nothing in this class clears these hints again.
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window_), TRUE);
  gtk_window_set_skip_pager_hint(GTK_WINDOW(window_), TRUE);
}

Result<void> WebviewWindow::show() {
  if (auto ok = alive(); !ok)
    return ok;
  gtk_widget_show(window_);
  // Re-applies the stored physical position once the window is shown. Without an earlier
  // set_position it does nothing.
  place_exactly();
  return {};
}

Result<void> WebviewWindow::hide() {
  if (auto ok = alive(); !ok)
    return ok;
  gtk_widget_hide(window_);
  return {};
}

Result<void> WebviewWindow::set_focus() {
  if (auto ok = alive(); !ok)
    return ok;
  // A hidden window is left as it is, and the call still succeeds.
  if (!gtk_widget_get_visible(window_))
    return {};
  // A real server time, so that the window manager's focus-stealing
  // prevention takes the request as current.
  GdkWindow *gdk_window = gtk_widget_get_window(window_);
  gtk_window_present_with_time(GTK_WINDOW(window_), gdk_x11_get_server_time(gdk_window));
  return {};
}

Result<bool> WebviewWindow::is_visible() const {
  if (auto ok = alive(); !ok)
    return std::unexpected(ok.error());
  return gtk_widget_get_visible(window_) != FALSE;
}

Result<bool> WebviewWindow::is_focused() const {
  if (auto ok = alive(); !ok)
    return std::unexpected(ok.error());
  return gtk_window_is_active(GTK_WINDOW(window_)) != FALSE;
}

Result<double> WebviewWindow::scale_factor() const {
  if (auto ok = alive(); !ok)
    return std::unexpected(ok.error());
  // GTK's scale factor is an integer, so this is always a whole number.
  return static_cast<double>(gtk_widget_get_scale_factor(window_));
}

Result<void> WebviewWindow::set_position(PhysicalPosition position) {
  if (auto ok = alive(); !ok)
    return ok;
  // Stored so that show and later calls can apply it again.
  position_ = position;
  // GTK's own move keeps its idea of the position and the window manager's
  // position hint; the X call then makes it exact.
  const int scale = gtk_widget_get_scale_factor(window_);
  // At scale 2, position (1001, -3) moves GTK to (500, -2). place_exactly then puts the X window
  // at exactly (1001, -3).
  gtk_window_move(GTK_WINDOW(window_), floor_div(position.x, scale), floor_div(position.y, scale));
  place_exactly();
  return {};
}

void WebviewWindow::place_exactly() {
  GdkWindow *gdk_window = gtk_widget_get_window(window_);
  // Does nothing until a position is set or while the window has no GdkWindow.
  if (!position_ || !gdk_window)
    return;
  GdkDisplay *display = gdk_window_get_display(gdk_window);
  XMoveWindow(GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(gdk_window), position_->x,
              position_->y);
  // Flushed so the move reaches the X server now rather than with GDK's next output.
  gdk_display_flush(display);
}

Result<void> WebviewWindow::set_ignore_cursor_events(bool ignore) {
  if (auto ok = alive(); !ok)
    return ok;
  if (ignore) {
    // An empty input shape: every pointer event goes to what lies below.
    cairo_region_t *nothing = cairo_region_create();
    gtk_widget_input_shape_combine_region(window_, nothing);
    // GTK keeps its own copy of the region, so the local one can be freed right away.
    cairo_region_destroy(nothing);
  } else {
    // Null removes the input shape, so the whole window takes pointer events again.
    gtk_widget_input_shape_combine_region(window_, nullptr);
  }
  return {};
}

Result<void> WebviewWindow::apply_backdrop(Backdrop backdrop, double corner_radius) {
  if (auto ok = alive(); !ok)
    return ok;
  switch (backdrop) {
  case Backdrop::Glass:
    return fail("the glass backdrop is not available on this desktop");
  case Backdrop::Popover:
    // The old backdrop is released before the new one is built on the same window.
    backdrop_.reset();
    backdrop_ = std::make_unique<PopoverBackdrop>(window_, bridge_.content(), corner_radius);
    return {};
  }
  // Reached only for a value outside the enum's named cases.
  return fail("unknown backdrop");
}

Result<void> WebviewWindow::deliver_event(std::string_view name, const Json &payload) {
  if (auto ok = alive(); !ok)
    return ok;
  if (waiting_)
    return {}; // no page yet, so nothing listens
  return bridge_.deliver_event(name, payload);
}

void WebviewWindow::notify(WindowEvent::Kind kind) {
  host_.on_window_event(label_, {kind});
}

gboolean WebviewWindow::on_focus_in(GtkWidget *, GdkEvent *) {
  notify(WindowEvent::Kind::Focused);
  return FALSE;
}

gboolean WebviewWindow::on_focus_out(GtkWidget *, GdkEvent *) {
  notify(WindowEvent::Kind::Unfocused);
  return FALSE;
}

gboolean WebviewWindow::on_configure(GtkWidget *, GdkEventConfigure *event) {
  const GdkRectangle now{event->x, event->y, event->width, event->height};
  const auto before = geometry_;
  geometry_ = now;
  // The first configure only records the geometry and sends nothing. After that, each changed pair
  // sends its own event, so a move that also resizes gives both Moved and Resized.
  if (!before)
    return FALSE;
  if (before->x != now.x || before->y != now.y)
    notify(WindowEvent::Kind::Moved);
  if (before->width != now.width || before->height != now.height)
    notify(WindowEvent::Kind::Resized);
  return FALSE;
}

gboolean WebviewWindow::on_delete(GtkWidget *, GdkEvent *) {
  notify(WindowEvent::Kind::CloseRequested);
  return FALSE; // closing destroys the window
}

void WebviewWindow::on_destroy(GtkWidget *) {
  // Disconnects first, so no configure, focus or other signal reaches this object while the widget
  // goes away.
  detach();
  // Last: the host may release this object while it handles the event.
  WebviewHost &host = host_;
  // Copied onto the stack so the call still has the label if this object is freed during it.
  const std::string label = label_;
  host.on_window_event(label, {WindowEvent::Kind::Destroyed});
}

void WebviewWindow::on_shown_or_hidden(GtkWidget *) {
  registry_->focus_window_shown_or_hidden();
}

void WebviewWindow::on_scale_changed(GObject *, GParamSpec *) {
  notify(WindowEvent::Kind::ScaleFactorChanged);
}

void WebviewWindow::on_composited_changed(GdkScreen *screen) {
  // Acts only when compositing turns on and a view exists. When compositing stops, the view is
  // left as it is.
  if (gdk_screen_is_composited(screen) && view_)
    web_->renew_transparency(view_);
}

void WebviewWindow::on_theme_changed(GObject *, GParamSpec *) {
  notify(WindowEvent::Kind::ThemeChanged);
}

} // namespace shell::gtk
