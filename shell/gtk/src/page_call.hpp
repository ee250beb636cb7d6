#pragma once

// Calling a function body in a view's page with arguments, fire and forget.

#include <webkit2/webkit2.h>

namespace shell::gtk {

// Runs `body` in the page's own world with `arguments` (an a{sv}; a floating
// reference is taken over, any other is left to the caller). WebKitGTK 2.50
// never releases a floating `arguments`, which would keep every event's
// payload for the life of the process; here the reference is ours and is
// dropped once the call is made.
void call_page_function(WebKitWebView *view, const char *body, GVariant *arguments);

} // namespace shell::gtk
