/*
 * Implements the platform on GTK. initialize opens the X display and creates the PageStart object,
 * which windows and tray icons report to. create_window, create_tray and the monitor, pointer,
 * autostart and opener calls forward to GTK-side helpers. windows_ is shared with each window and
 * with the tray's popup watch, so the watch sees windows made later. create_window fails before
 * initialize has run; create_tray still works, but then reports nothing to PageStart.
 */
#include "gtk_platform.hpp"

#include <algorithm>
#include <cerrno>

#include <gtk/gtk.h>

#include "desktop_queries.hpp"
#include "gio_opener.hpp"
#include "glib_owned.hpp"
#include "page_fonts.hpp"
#include "program_identity.hpp"
#include "shell/context.hpp"
#include "tray/tray_factory.hpp"
#include "xdg_autostart.hpp"

namespace shell::gtk {

GtkPlatform::GtkPlatform(PlatformOptions options) : options_(options) {}

GtkPlatform::~GtkPlatform() = default;

Result<void> GtkPlatform::initialize(const AppContext &context) {
  set_program_identity(context.identity);
  // X11 also under Wayland (XWayland): placement and pass-through need it.
  gdk_set_allowed_backends("x11");
  // gtk_init_check returns false instead of exiting when no display opens, so the failure comes
  // back as an error.
  if (!gtk_init_check(nullptr, nullptr))
    return fail("cannot open the X display");
  if (context.default_window_icon)
    set_default_window_icon(*context.default_window_icon);
  // PageStart is made only once; a second initialize keeps the existing one and its view of the
  // windows.
  if (!pages_)
    pages_ = std::make_shared<PageStart>(options_.acceleration, windows_);
  return {};
}

void GtkPlatform::set_accessory_policy() {
  // The flag reaches windows made later through create_window; the loop covers those that exist
  // already.
  accessory_ = true;
  for (WebviewWindow *window : *windows_)
    window->skip_taskbar();
}

Result<std::unique_ptr<NativeWindow>> GtkPlatform::create_window(const WindowAttributes &attributes,
                                                                 WebviewHost &host) {
  if (!pages_)
    return fail("the GTK backend has not been initialised");
  auto window = WebviewWindow::create(attributes, host, accessory_, windows_);
  if (!window)
    return std::unexpected(window.error());
  // PageStart learns of each window only after it has been created.
  pages_->window_made(**window);
  return std::unique_ptr<NativeWindow>(std::move(*window));
}

Result<std::unique_ptr<NativeMenu>>
GtkPlatform::create_menu(const std::vector<MenuEntryDefinition> &entries) {
  return create_gtk_menu(entries);
}

Result<std::unique_ptr<NativeTray>> GtkPlatform::create_tray(const TrayAttributes &attributes,
                                                             std::unique_ptr<NativeMenu> menu,
                                                             TrayCallbacks callbacks) {
  // A shown window that takes the focus is the popup by the icon.
  PopupWatch popup{.shown =
                       [windows = windows_] {
                         return std::ranges::any_of(*windows, [](const WebviewWindow *window) {
                           return window->shown_with_focus();
                         });
                       },
                   .observe =
                       [windows = windows_](std::function<void()> changed) {
                         return windows->observe(std::move(changed));
                       }};
  // icon_made is reported now, and icon_shown later from the tray's callback. The callback holds
  // pages_ weakly, so if the PageStart object is gone by then, it does nothing.
  if (pages_)
    pages_->icon_made();
  return create_gtk_tray(attributes, std::move(menu), std::move(callbacks), std::move(popup),
                         [pages = std::weak_ptr(pages_)] {
                           if (const auto start = pages.lock())
                             start->icon_shown();
                         });
}

std::optional<Monitor> GtkPlatform::monitor_from_point(PhysicalPoint point) const {
  return monitor_at(point);
}

std::optional<Monitor> GtkPlatform::primary_monitor() const {
  return gtk::primary_monitor();
}

Result<PhysicalPoint> GtkPlatform::cursor_position() const {
  return pointer_position();
}

std::shared_ptr<AutostartBackend> GtkPlatform::make_autostart(const AutostartConfig &config,
                                                              const AppContext & /*context*/) {
  return std::make_shared<XdgAutostart>(config.app_name, config.args);
}

std::shared_ptr<OpenerBackend> GtkPlatform::make_opener() {
  return std::make_shared<GioOpener>();
}

std::shared_ptr<Platform> make_platform(PlatformOptions options) {
  // program_invocation_short_name is the glibc name of the running program. GCharPtr frees the
  // joined path when this function returns, so it is valid only during match_page_fonts_exactly.
  const GCharPtr folder(
      g_build_filename(g_get_user_runtime_dir(), program_invocation_short_name, nullptr));
  match_page_fonts_exactly(options.page_font_families, folder.get());
  return std::make_shared<GtkPlatform>(options);
}

} // namespace shell::gtk
