#pragma once

// The popover backdrop behind a transparent page: a rounded, frosted panel
// in the desktop's light or dark appearance (the page's colour scheme),
// drawn by a user style sheet under the page's own content, which works
// whatever the web view's compositing mode. With a compositor the rounded
// corners are clear; without one the window's shape cuts them. It switches
// when compositing starts or stops.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "glib_owned.hpp"

namespace shell::gtk {

// The panel's style sheet.
[[nodiscard]] std::string popover_style_sheet(double corner_radius);

class PopoverBackdrop {
public:
  PopoverBackdrop(GtkWidget *window, WebKitUserContentManager *content, double corner_radius);
  ~PopoverBackdrop();
  PopoverBackdrop(const PopoverBackdrop &) = delete;
  PopoverBackdrop &operator=(const PopoverBackdrop &) = delete;

private:
  void apply();
  void update_shape();
  void on_composited_changed(GdkScreen *screen);
  void on_size_allocate(GtkWidget *widget, GdkRectangle *allocation);

  GtkWidget *window_;
  WebKitUserContentManager *content_;
  GdkScreen *screen_;
  Owned<WebKitUserStyleSheet, webkit_user_style_sheet_unref> sheet_;
  double radius_;
  bool composited_ = false;
};

} // namespace shell::gtk
