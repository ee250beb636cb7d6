#include "page_call.hpp"

namespace shell::gtk {

void call_page_function(WebKitWebView *view, const char *body, GVariant *arguments) {
  GVariant *owned = g_variant_ref_sink(arguments);
  webkit_web_view_call_async_javascript_function(view, body, -1, owned, nullptr, nullptr, nullptr,
                                                 nullptr, nullptr);
  g_variant_unref(owned);
}

} // namespace shell::gtk
