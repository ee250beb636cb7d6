#pragma once

// The interface that a desktop backend implements. Every member of the
// Native* classes and of Platform, except where noted, is called on the main
// thread only; the shell's public handles do the hand-off. This header
// includes no toolkit header.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/error.hpp"
#include "shell/geometry.hpp"
#include "shell/image.hpp"
#include "shell/json.hpp"
#include "shell/menu_types.hpp"
#include "shell/tray_types.hpp"
#include "shell/window_types.hpp"

namespace shell {

class AppContext;

// A bytes body travels in a message's args as {"__shell_bytes": [0..255, ...]}.
inline constexpr std::string_view bytes_payload_key = "__shell_bytes";

// What a backend's web views need from the shell core.
class WebviewHost {
public:
  struct ServedAsset {
    std::vector<std::uint8_t> body;
    std::string mime_type;
    std::optional<std::string> content_security_policy;
  };
  // Called by the web view's reply path with the invoke result.
  using ReplySink = std::function<void(bool ok, Json value)>;

  virtual ~WebviewHost() = default;
  [[nodiscard]] virtual const AppContext &context() const = 0;
  // An asset of the application's own scheme; path like "/index.html".
  [[nodiscard]] virtual std::optional<ServedAsset> serve(std::string_view path) const = 0;
  // The page API script that every page gets at document start.
  [[nodiscard]] virtual std::string_view page_api_script() const = 0;
  // A message of the page API from the window `label`. `local` tells whether
  // the sending page came from the application's own scheme. `message` is
  // the page's {cmd, args} object (args may be a bytes payload marker).
  virtual void on_invoke(std::string_view label, bool local, const Json &message,
                         ReplySink reply) = 0;
  // Main thread. A close request is the backend's to carry out (nothing
  // intercepts it); the backend then reports Destroyed.
  virtual void on_window_event(std::string_view label, WindowEvent event) = 0;
};

class NativeWindow {
public:
  virtual ~NativeWindow() = default;
  virtual Result<void> show() = 0;
  virtual Result<void> hide() = 0;
  virtual Result<void> set_focus() = 0;
  [[nodiscard]] virtual Result<bool> is_visible() const = 0;
  [[nodiscard]] virtual Result<bool> is_focused() const = 0;
  [[nodiscard]] virtual Result<double> scale_factor() const = 0;
  virtual Result<void> set_position(PhysicalPosition position) = 0;
  virtual Result<void> set_ignore_cursor_events(bool ignore) = 0;
  virtual Result<void> apply_backdrop(Backdrop backdrop, double corner_radius) = 0;
  // Delivers an event to the page: `name` and its JSON payload.
  virtual Result<void> deliver_event(std::string_view name, const Json &payload) = 0;
};

class NativeMenuEntry {
public:
  virtual ~NativeMenuEntry() = default;
  virtual Result<void> set_text(std::string_view text) = 0;
  virtual Result<void> set_checked(bool checked) = 0;
};

class NativeMenu {
public:
  virtual ~NativeMenu() = default;
  // The entry with `id`, or null for separators and unknown ids.
  [[nodiscard]] virtual std::shared_ptr<NativeMenuEntry> entry(std::string_view id) = 0;
};

struct TrayAttributes {
  std::string id;
  std::optional<Image> icon;
  bool icon_is_template = false;
  std::string tooltip;
  bool menu_on_left_click = true;
};

struct TrayCallbacks {
  std::function<void(const TrayIconEvent &)> on_icon_event;
  std::function<void(const MenuEvent &)> on_menu_event;
};

class NativeTray {
public:
  virtual ~NativeTray() = default;
  virtual Result<void> set_tooltip(std::string_view text) = 0;
  [[nodiscard]] virtual Result<std::optional<Rect>> rect() const = 0;
};

// Start at login, as the platform does it.
class AutostartBackend {
public:
  virtual ~AutostartBackend() = default;
  [[nodiscard]] virtual Result<bool> is_enabled() = 0;
  virtual Result<void> enable() = 0;
  virtual Result<void> disable() = 0;
};

// Opening URLs with the desktop's default handler.
class OpenerBackend {
public:
  virtual ~OpenerBackend() = default;
  virtual Result<void> open_url(std::string_view url) = 0;
};

struct AutostartConfig {
  std::string app_name;          // the name the entry is listed under
  std::vector<std::string> args; // launch arguments
};

class Platform {
public:
  virtual ~Platform() = default;

  // Called once on the main thread before the loop runs.
  virtual Result<void> initialize(const AppContext &context) = 0;
  // The process has no entry in docks, task bars or pagers.
  virtual void set_accessory_policy() = 0;

  virtual Result<std::unique_ptr<NativeWindow>> create_window(const WindowAttributes &attributes,
                                                              WebviewHost &host) = 0;
  virtual Result<std::unique_ptr<NativeMenu>>
  create_menu(const std::vector<MenuEntryDefinition> &entries) = 0;
  // Takes the menu over; `menu` may be null.
  virtual Result<std::unique_ptr<NativeTray>> create_tray(const TrayAttributes &attributes,
                                                          std::unique_ptr<NativeMenu> menu,
                                                          TrayCallbacks callbacks) = 0;

  [[nodiscard]] virtual std::optional<Monitor> monitor_from_point(PhysicalPoint point) const = 0;
  [[nodiscard]] virtual std::optional<Monitor> primary_monitor() const = 0;
  [[nodiscard]] virtual Result<PhysicalPoint> cursor_position() const = 0;

  // Plugin services; may be called from any thread.
  [[nodiscard]] virtual std::shared_ptr<AutostartBackend>
  make_autostart(const AutostartConfig &config, const AppContext &context) = 0;
  [[nodiscard]] virtual std::shared_ptr<OpenerBackend> make_opener() = 0;
};

} // namespace shell
