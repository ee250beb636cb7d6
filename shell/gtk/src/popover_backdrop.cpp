#include "popover_backdrop.hpp"

#include <algorithm>
#include <cmath>

#include "signal.hpp"

namespace shell::gtk {

namespace {

struct Look {
  const char *fill;     // the panel's colour, "r, g, b"
  const char *sheen;    // the light along the top edge
  const char *hairline; // the thin rim
};

constexpr Look light{"236, 236, 238", "rgba(255, 255, 255, 0.55)", "rgba(0, 0, 0, 0.12)"};
constexpr Look dark{"38, 38, 42", "rgba(255, 255, 255, 0.10)", "rgba(255, 255, 255, 0.14)"};

// An opaque panel with a soft white veil at the top that gives the frosted
// look. It has to be opaque: without hardware acceleration WebKitGTK paints a
// partial redraw over what the region held before instead of replacing it,
// so a translucent panel turns opaque bit by bit wherever the page changes,
// and old text shows through new.
std::string panel_rule(const Look &look, double radius) {
  return std::string("html::before { background: linear-gradient(180deg, ") + look.sheen +
         ", transparent 45%), rgb(" + look.fill +
         ") !important; border-radius: " + std::to_string(std::lround(radius)) +
         "px !important; box-shadow: inset 0 0 0 1px " + look.hairline + " !important; }\n";
}

// Window-shape rectangles that leave out the rounded corners, row by row.
cairo_region_t *rounded_region(int width, int height, double radius) {
  cairo_region_t *region = cairo_region_create();
  const int r = std::min({static_cast<int>(std::lround(radius)), width / 2, height / 2});
  for (int row = 0; row < r; ++row) {
    const double dy = r - row - 0.5;
    const int inset = static_cast<int>(std::ceil(r - std::sqrt(double(r) * r - dy * dy) - 0.5));
    const cairo_rectangle_int_t top{inset, row, width - 2 * inset, 1};
    const cairo_rectangle_int_t bottom{inset, height - 1 - row, width - 2 * inset, 1};
    cairo_region_union_rectangle(region, &top);
    cairo_region_union_rectangle(region, &bottom);
  }
  const cairo_rectangle_int_t middle{0, r, width, height - 2 * r};
  cairo_region_union_rectangle(region, &middle);
  return region;
}

} // namespace

std::string popover_style_sheet(double corner_radius) {
  // Behind everything the page draws, not taking any pointer event.
  std::string sheet = "html::before { content: \"\" !important; position: fixed !important; "
                      "inset: 0 !important; z-index: -2147483647 !important; "
                      "pointer-events: none !important; }\n";
  for (const auto *look : {&light, &dark}) {
    if (look == &dark)
      sheet += "@media (prefers-color-scheme: dark) {\n";
    sheet += panel_rule(*look, corner_radius);
    if (look == &dark)
      sheet += "}\n";
  }
  return sheet;
}

PopoverBackdrop::PopoverBackdrop(GtkWidget *window, WebKitUserContentManager *content,
                                 double corner_radius)
    : window_(window), content_(content), screen_(gtk_widget_get_screen(window)),
      radius_(corner_radius) {
  const std::string css = popover_style_sheet(radius_);
  sheet_.reset(webkit_user_style_sheet_new(css.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                           WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr));
  webkit_user_content_manager_add_style_sheet(content_, sheet_.get());
  connect_signal<&PopoverBackdrop::on_composited_changed>(screen_, "composited-changed", this);
  connect_signal<&PopoverBackdrop::on_size_allocate>(window_, "size-allocate", this);
  apply();
}

PopoverBackdrop::~PopoverBackdrop() {
  g_signal_handlers_disconnect_by_data(screen_, this);
  g_signal_handlers_disconnect_by_data(window_, this);
  webkit_user_content_manager_remove_style_sheet(content_, sheet_.get());
  gtk_widget_shape_combine_region(window_, nullptr);
}

void PopoverBackdrop::apply() {
  composited_ = gdk_screen_is_composited(screen_) != FALSE;
  update_shape();
}

// With a compositor the page's clear corners show what lies behind; without
// one they would be black, so the window's shape cuts them away.
void PopoverBackdrop::update_shape() {
  if (composited_) {
    gtk_widget_shape_combine_region(window_, nullptr);
    return;
  }
  const int width = gtk_widget_get_allocated_width(window_);
  const int height = gtk_widget_get_allocated_height(window_);
  if (width <= 1 || height <= 1)
    return;
  cairo_region_t *region = rounded_region(width, height, radius_);
  gtk_widget_shape_combine_region(window_, region);
  cairo_region_destroy(region);
}

void PopoverBackdrop::on_composited_changed(GdkScreen * /*screen*/) {
  apply();
}

void PopoverBackdrop::on_size_allocate(GtkWidget * /*widget*/, GdkRectangle * /*allocation*/) {
  update_shape();
}

} // namespace shell::gtk
