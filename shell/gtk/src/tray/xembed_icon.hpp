#pragma once

// The tray icon as an X embedding client: our own GtkPlug, docked into the
// tray manager, drawing the image at whatever size the host gives it and
// reporting clicks, crossings and motion with its rectangle on screen.

#include <functional>
#include <optional>
#include <string>

#include <gtk/gtk.h>

#include "glib_owned.hpp"
#include "shell/geometry.hpp"
#include "shell/platform.hpp"
#include "tray_manager_watch.hpp"

namespace shell::gtk {

class XEmbedIcon {
public:
  struct Hooks {
    std::function<void(const TrayIconEvent &)> on_event;
    std::function<void()> on_undocked; // the host let go of the icon
    // True while a window of the program's own is shown by the icon: its
    // tooltip would cover that window.
    std::function<bool()> popup_shown;
    std::function<void()> drawn; // after each drawing of the icon
  };

  // Docks into `manager` at once. `attributes` and `menu` (which may be
  // null) must outlive the icon.
  XEmbedIcon(TrayManagerWatch &watch, const TrayManager &manager, const TrayAttributes &attributes,
             GtkMenu *menu, Hooks hooks);
  ~XEmbedIcon();
  XEmbedIcon(const XEmbedIcon &) = delete;
  XEmbedIcon &operator=(const XEmbedIcon &) = delete;

  [[nodiscard]] const TrayManager &manager() const { return manager_; }
  // Shows the tooltip of `attributes` again (not while the menu is open).
  void tooltip_changed();
  void manager_changed(const TrayManager &manager);
  // In physical pixels, read now; none while the host has not embedded it.
  [[nodiscard]] std::optional<Rect> rect() const;

private:
  [[nodiscard]] Rect window_rect() const;
  void create_plug();
  void send_dock_request();
  void connect_signals();
  void connect_drawing();
  void connect_pointer();
  void publish_tooltip_property();
  [[nodiscard]] bool query_tooltip(GtkTooltip *tooltip) const;
  [[nodiscard]] bool draw(cairo_t *cr);
  // The glyph colour that suits the panel, when the host or its background
  // tells it.
  [[nodiscard]] std::optional<Rgb> panel_glyph_colour(int width, int height);
  [[nodiscard]] std::optional<Rgb> sample_background();
  void allocated(const GdkRectangle &allocation);
  void on_button(const GdkEventButton &event);
  void on_crossing(const GdkEventCrossing &event);
  void on_motion(const GdkEventMotion &event);
  void pointer_moved(double window_x, double window_y);
  void popup_menu(const GdkEvent *trigger);
  void menu_closed();

  // Signal handlers, with the signals' own arguments.
  gboolean on_draw(GtkWidget *plug, cairo_t *cr);
  void on_size_allocate(GtkWidget *plug, GdkRectangle *allocation);
  gboolean on_query_tooltip(GtkWidget *plug, gint x, gint y, gboolean keyboard,
                            GtkTooltip *tooltip);
  gboolean on_button_event(GtkWidget *plug, GdkEventButton *event);
  gboolean on_crossing_event(GtkWidget *plug, GdkEventCrossing *event);
  gboolean on_motion_event(GtkWidget *plug, GdkEventMotion *event);
  gboolean on_delete(GtkWidget *plug, GdkEvent *event);
  void on_menu_deactivate(GtkMenuShell *menu);
  [[nodiscard]] bool pointer_over_icon() const;
  void emit(TrayIconEvent::Kind kind, double window_x, double window_y, MouseButton button,
            ButtonState state);

  TrayManagerWatch &watch_;
  TrayManager manager_;
  const TrayAttributes &attributes_;
  GtkMenu *menu_;
  Hooks hooks_;
  GtkWidget *plug_ = nullptr;
  bool parent_relative_ = false;
  bool menu_open_ = false;
  bool pointer_inside_ = false;
  guint undock_source_ = 0;
  guint resize_source_ = 0;
  int wanted_side_ = 0;
};

} // namespace shell::gtk
