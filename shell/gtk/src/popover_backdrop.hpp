#pragma once

// The popover backdrop behind a transparent page: a rounded, translucent,
// frosted panel in the desktop's light or dark appearance, drawn by a user
// style sheet under the page's own content (which works whatever the web
// view's compositing mode). Without a compositor the panel is opaque and the
// window's shape cuts the rounded corners; it switches when compositing
// starts or stops.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace shell::gtk {

// The style sheet for a composited (translucent) or an opaque panel.
[[nodiscard]] std::string popover_style_sheet(bool composited, double corner_radius);

class PopoverBackdrop {
public:
  PopoverBackdrop(GtkWidget *window, WebKitUserContentManager *content, double corner_radius);
  ~PopoverBackdrop();
  PopoverBackdrop(const PopoverBackdrop &) = delete;
  PopoverBackdrop &operator=(const PopoverBackdrop &) = delete;

private:
  void apply();
  void update_shape();
  static void on_composited_changed(GdkScreen *screen, gpointer self);
  static void on_size_allocate(GtkWidget *widget, GdkRectangle *allocation, gpointer self);

  GtkWidget *window_;
  WebKitUserContentManager *content_;
  GdkScreen *screen_;
  double radius_;
  bool composited_ = false;
};

} // namespace shell::gtk
