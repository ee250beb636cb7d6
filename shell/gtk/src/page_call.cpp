/*
 * Asks WebKit to run a page function without waiting for its result, holding the argument variant
 * only until the call is made.
 */
#include "page_call.hpp"

#include "glib_owned.hpp"

namespace shell::gtk {

void call_page_function(WebKitWebView *view, const char *body, GVariant *arguments) {
  const auto owned = retain_sunk(arguments);
  webkit_web_view_call_async_javascript_function(view, body, -1, owned.get(), nullptr, nullptr,
                                                 nullptr, nullptr, nullptr);
}

} // namespace shell::gtk
