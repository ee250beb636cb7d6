#include "gio_opener.hpp"

#include <gio/gio.h>

#include <string>

#include "glib_owned.hpp"
#include "page_fonts.hpp"

namespace shell::gtk {

Result<void> GioOpener::open_url(std::string_view url) {
  const std::string text(url);
  // Only a well-formed absolute URL: anything else could be taken for a file
  // name by the handler.
  if (text.find('\0') != std::string::npos ||
      !g_uri_is_valid(text.c_str(), G_URI_FLAGS_NONE, nullptr))
    return fail("not a URL: " + text);
  const GObjectPtr<GAppLaunchContext> launch(g_app_launch_context_new());
  restore_font_environment(launch.get());
  GErrorPtr error;
  const bool launched =
      g_app_info_launch_default_for_uri(text.c_str(), launch.get(), out_param(error)) != FALSE;
  if (!launched)
    return fail("cannot open " + text + ": " + error->message);
  return {};
}

} // namespace shell::gtk
