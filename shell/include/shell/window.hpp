#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "shell/error.hpp"
#include "shell/geometry.hpp"
#include "shell/window_types.hpp"

namespace shell {

class AppHandle;
namespace detail {
struct WindowCore;
struct Runtime;
} // namespace detail

// A cheap, copyable, thread-safe handle of a webview window. Calls from a
// thread other than the main thread are carried out on the main thread and
// wait for it.
class Window {
public:
  explicit Window(std::shared_ptr<detail::WindowCore> core);

  [[nodiscard]] const std::string &label() const;
  Result<void> show() const;
  Result<void> hide() const;
  Result<void> set_focus() const;
  [[nodiscard]] Result<bool> is_visible() const;
  [[nodiscard]] Result<bool> is_focused() const;
  [[nodiscard]] Result<double> scale_factor() const;
  Result<void> set_position(PhysicalPosition position) const;
  Result<void> set_ignore_cursor_events(bool ignore) const;
  Result<void> apply_backdrop(Backdrop backdrop, double corner_radius) const;
  // Adds a listener of this window's events (main thread).
  Result<void> on_window_event(std::function<void(const WindowEvent &)> listener) const;

private:
  std::shared_ptr<detail::WindowCore> core_;
};

// Builds a window holding one web view that loads an application page.
class WebviewWindowBuilder {
public:
  WebviewWindowBuilder(const AppHandle &app, std::string label, std::string page);

  WebviewWindowBuilder &title(std::string title);
  WebviewWindowBuilder &inner_size(double width, double height);
  WebviewWindowBuilder &resizable(bool on);
  WebviewWindowBuilder &minimizable(bool on);
  WebviewWindowBuilder &maximizable(bool on);
  WebviewWindowBuilder &visible(bool on);
  WebviewWindowBuilder &decorations(bool on);
  WebviewWindowBuilder &transparent(bool on);
  WebviewWindowBuilder &always_on_top(bool on);
  WebviewWindowBuilder &always_on_bottom(bool on);
  WebviewWindowBuilder &visible_on_all_workspaces(bool on);
  WebviewWindowBuilder &shadow(bool on);
  WebviewWindowBuilder &focused(bool on);
  WebviewWindowBuilder &webview_focus(bool on);
  WebviewWindowBuilder &skip_taskbar(bool on);
  WebviewWindowBuilder &autoplay(bool on);

  [[nodiscard]] const WindowAttributes &attributes() const { return attributes_; }
  // Fails when a window with the same label exists or the backend fails.
  [[nodiscard]] Result<Window> build();

private:
  std::shared_ptr<detail::Runtime> runtime_;
  WindowAttributes attributes_;
};

} // namespace shell
