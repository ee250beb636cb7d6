#pragma once

// The web engine side shared by every window of one platform: one
// WebKitWebContext with the application's own URL scheme, and one web process
// for all views (each view still has its own content manager and settings).

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>
#include <vector>

#include "glib_owned.hpp"
#include "shell/gtk/platform.hpp"
#include "shell/platform.hpp"

namespace shell::gtk {

class WebContext {
public:
  explicit WebContext(Acceleration acceleration);
  ~WebContext();
  WebContext(const WebContext &) = delete;
  WebContext &operator=(const WebContext &) = delete;

  // A new view whose pages are served from `host`, in the shared web process.
  // The widget is floating, for a container to take.
  [[nodiscard]] WebKitWebView *create_view(WebKitUserContentManager *content, WebviewHost &host,
                                           bool autoplay);

  // A transparent page first drawn while nothing composited the screen stays
  // opaque under software drawing once a compositor starts; drawing it in the
  // other mode for a moment (until two frames are out) renews that.
  void renew_transparency(WebKitWebView *view) const;

  // "app://localhost/<page>" for an application page path.
  [[nodiscard]] static std::string page_url(std::string_view page);
  // Whether `uri` is one of the application's own pages.
  [[nodiscard]] static bool is_local(std::string_view uri);

private:
  static void serve_request(WebKitURISchemeRequest *request, gpointer self);
  void forget_view(WebKitWebView *view);
  void on_load_changed(WebKitWebView *view, WebKitLoadEvent event);
  void first_load_done(WebKitWebView *view);
  static void on_renewed(GObject *view, GAsyncResult *result, gpointer policy);

  Acceleration acceleration_;
  GObjectPtr<WebKitWebContext> context_;
  std::vector<WebKitWebView *> views_;   // live views, oldest first
  std::vector<WebKitWebView *> loading_; // views before their first page is in
  bool trimmed_ = false;                 // the heap trim after the first pages is set
  guint trim_timer_ = 0;
};

} // namespace shell::gtk
