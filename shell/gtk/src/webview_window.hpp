#pragma once

// One popup-style window holding one web view that fills it.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>

#include "page_bridge.hpp"
#include "popover_backdrop.hpp"
#include "shell/platform.hpp"
#include "web_context.hpp"
#include "window_registry.hpp"

namespace shell::gtk {

class WebviewWindow final : public NativeWindow {
public:
  using Registry = WindowRegistry;

  // Created realized (so it has its X window), its web view and page to
  // come with start_page; shown only when the attributes ask for it. The
  // window is in `registry` while it lives, and tells it when it shows or
  // hides if it takes the focus.
  [[nodiscard]] static Result<std::unique_ptr<WebviewWindow>>
  create(const WindowAttributes &attributes, WebviewHost &host, bool skip_taskbar,
         std::shared_ptr<Registry> registry);
  ~WebviewWindow() override;
  WebviewWindow(const WebviewWindow &) = delete;
  WebviewWindow &operator=(const WebviewWindow &) = delete;

  Result<void> show() override;
  // Shown now, and one that takes the focus (not a card or a toast).
  [[nodiscard]] bool shown_with_focus() const;
  Result<void> hide() override;
  Result<void> set_focus() override;
  [[nodiscard]] Result<bool> is_visible() const override;
  [[nodiscard]] Result<bool> is_focused() const override;
  [[nodiscard]] Result<double> scale_factor() const override;
  Result<void> set_position(PhysicalPosition position) override;
  Result<void> set_ignore_cursor_events(bool ignore) override;
  Result<void> apply_backdrop(Backdrop backdrop, double corner_radius) override;
  Result<void> deliver_event(std::string_view name, const Json &payload) override;

  // No task bar or pager entry from now on.
  void skip_taskbar();
  // Makes the web view and starts loading the page, once.
  void start_page(WebContext &web);

private:
  WebviewWindow(const WindowAttributes &attributes, WebviewHost &host,
                std::shared_ptr<Registry> registry);
  void build(const WindowAttributes &attributes, bool skip_taskbar);
  [[nodiscard]] Result<void> alive() const;
  // Puts the X window at the exact physical position, which GDK's logical
  // units cannot express at a scale above 1.
  void place_exactly();
  void notify(WindowEvent::Kind kind);

  // Lets go of the widgets and their signals, once; returns the window that
  // was held, null if it was gone already.
  GtkWidget *detach();

  gboolean on_focus_in(GtkWidget *widget, GdkEvent *event);
  gboolean on_focus_out(GtkWidget *widget, GdkEvent *event);
  gboolean on_configure(GtkWidget *widget, GdkEventConfigure *event);
  gboolean on_delete(GtkWidget *widget, GdkEvent *event);
  void on_destroy(GtkWidget *widget);
  void on_shown_or_hidden(GtkWidget *widget);
  void on_scale_changed(GObject *object, GParamSpec *property);
  void on_theme_changed(GObject *object, GParamSpec *property);
  void on_composited_changed(GdkScreen *screen);

  std::string label_;
  // What the web view is made from, until start_page has made it.
  std::optional<WindowAttributes> waiting_;
  WebviewHost &host_;
  const WebContext *web_ = nullptr;
  GdkScreen *screen_ = nullptr; // watched for compositing when transparent
  std::shared_ptr<Registry> registry_;
  PageBridge bridge_;
  GtkWidget *window_ = nullptr; // null once destroyed
  WebKitWebView *view_ = nullptr;
  GtkSettings *settings_ = nullptr;
  std::unique_ptr<PopoverBackdrop> backdrop_;
  std::optional<PhysicalPosition> position_;
  std::optional<GdkRectangle> geometry_; // from the last configure event
};

} // namespace shell::gtk
