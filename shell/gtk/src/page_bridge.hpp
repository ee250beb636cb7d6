#pragma once

// The page side of one web view: the page API script at document start, the
// "shell" script message handler that hands each invoke to the host with the
// window's label and answers it, and events delivered into the page.

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

#include "glib_owned.hpp"
#include "shell/platform.hpp"

namespace shell::gtk {

class PageBridge {
public:
  PageBridge(std::string label, WebviewHost &host);
  ~PageBridge();
  PageBridge(const PageBridge &) = delete;
  PageBridge &operator=(const PageBridge &) = delete;

  // The view's own content manager: the bridge's handler and script are in it.
  [[nodiscard]] WebKitUserContentManager *content() const { return content_.get(); }
  // The view whose messages arrive here; null once it is gone.
  void attach(WebKitWebView *view) { view_ = view; }

  Result<void> deliver_event(std::string_view name, const Json &payload);

private:
  gboolean on_message(WebKitUserContentManager *manager, JSCValue *value,
                      WebKitScriptMessageReply *reply);

  std::string label_;
  WebviewHost &host_;
  GObjectPtr<WebKitUserContentManager> content_;
  WebKitWebView *view_ = nullptr;
};

} // namespace shell::gtk
