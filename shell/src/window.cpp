/*
 * Provides the public Window handle and the builder that creates windows. Every Window call goes
 * through with_native, which passes the work to detail::on_native with an error that names the
 * label, for a window whose native part has been destroyed. The builder gathers attributes through
 * chained setters. build then runs on the main thread and refuses a label already in the registry.
 * It asks the platform for a native window tied to the runtime's host and registers a new
 * WindowCore under that label.
 */
#include "app_access.hpp"
#include "text.hpp"

namespace shell {

namespace {
// `T` is the result type of the work; the destroyed-window message is built on every call, even
// when the window is still alive.
template <class T>
Result<T> with_native(const std::shared_ptr<detail::WindowCore> &core,
                      const std::function<Result<T>(NativeWindow &)> &work) {
  return detail::on_native<T>(*core, detail::cat({"window `", core->label, "` has been destroyed"}),
                              work);
}
} // namespace

Window::Window(std::shared_ptr<detail::WindowCore> core) : core_(std::move(core)) {}

const std::string &Window::label() const {
  return core_->label;
}

Result<void> Window::show() const {
  return with_native<void>(core_, [](NativeWindow &w) { return w.show(); });
}

Result<void> Window::hide() const {
  return with_native<void>(core_, [](NativeWindow &w) { return w.hide(); });
}

Result<void> Window::set_focus() const {
  return with_native<void>(core_, [](NativeWindow &w) { return w.set_focus(); });
}

Result<bool> Window::is_visible() const {
  return with_native<bool>(core_, [](NativeWindow &w) { return w.is_visible(); });
}

Result<bool> Window::is_focused() const {
  return with_native<bool>(core_, [](NativeWindow &w) { return w.is_focused(); });
}

Result<double> Window::scale_factor() const {
  return with_native<double>(core_, [](NativeWindow &w) { return w.scale_factor(); });
}

Result<void> Window::set_position(PhysicalPosition position) const {
  return with_native<void>(core_, [&](NativeWindow &w) { return w.set_position(position); });
}

Result<void> Window::set_ignore_cursor_events(bool ignore) const {
  return with_native<void>(core_,
                           [&](NativeWindow &w) { return w.set_ignore_cursor_events(ignore); });
}

Result<void> Window::apply_backdrop(Backdrop backdrop, double corner_radius) const {
  return with_native<void>(
      core_, [&](NativeWindow &w) { return w.apply_backdrop(backdrop, corner_radius); });
}

// The listener is appended inside on_native, so it is subject to the same destroyed-window check
// as the other calls.
Result<void> Window::on_window_event(std::function<void(const WindowEvent &)> listener) const {
  return with_native<void>(core_, [&](NativeWindow &) -> Result<void> {
    // Host::on_window_event iterates over a copy of this list, so a listener may add another
    // listener while an event is delivered.
    core_->listeners.push_back(std::move(listener));
    return {};
  });
}

// The runtime comes from the app handle; label and page are fixed here and every other attribute
// keeps its default until a setter changes it.
WebviewWindowBuilder::WebviewWindowBuilder(const AppHandle &app, std::string label,
                                           std::string page)
    : runtime_(detail::runtime_of(app)) {
  attributes_.label = std::move(label);
  attributes_.page = std::move(page);
}

WebviewWindowBuilder &WebviewWindowBuilder::title(std::string title) {
  attributes_.title = std::move(title);
  return *this;
}

WebviewWindowBuilder &WebviewWindowBuilder::inner_size(double width, double height) {
  attributes_.width = width;
  attributes_.height = height;
  return *this;
}

// Expands to one setter per boolean attribute of the same name, each returning the builder; for
// example RVT_WINDOW_FLAG(shadow) defines shadow(bool), which sets attributes_.shadow.
#define RVT_WINDOW_FLAG(name)                                                                      \
  WebviewWindowBuilder &WebviewWindowBuilder::name(bool on) {                                      \
    attributes_.name = on;                                                                         \
    return *this;                                                                                  \
  }
RVT_WINDOW_FLAG(resizable)
RVT_WINDOW_FLAG(minimizable)
RVT_WINDOW_FLAG(maximizable)
RVT_WINDOW_FLAG(visible)
RVT_WINDOW_FLAG(decorations)
RVT_WINDOW_FLAG(transparent)
RVT_WINDOW_FLAG(always_on_top)
RVT_WINDOW_FLAG(always_on_bottom)
RVT_WINDOW_FLAG(visible_on_all_workspaces)
RVT_WINDOW_FLAG(shadow)
RVT_WINDOW_FLAG(focused)
RVT_WINDOW_FLAG(webview_focus)
RVT_WINDOW_FLAG(skip_taskbar)
RVT_WINDOW_FLAG(autoplay)
#undef RVT_WINDOW_FLAG

Result<Window> WebviewWindowBuilder::build() {
  detail::Runtime &runtime = *runtime_;
  return detail::on_main<Window>(runtime, [&]() -> Result<Window> {
    {
      const std::lock_guard lock(runtime.registry_mutex);
      // The lock covers only the lookup and is released before create_window; the insert below
      // takes it again.
      if (runtime.windows.contains(attributes_.label))
        return fail(detail::cat({"a window with label `", attributes_.label, "` already exists"}));
    }
    auto native = runtime.platform->create_window(attributes_, runtime.host);
    // A platform failure is passed on unchanged, and nothing is registered.
    if (!native)
      return std::unexpected(native.error());
    auto core = std::make_shared<detail::WindowCore>();
    // The core keeps the runtime's self pointer.
    core->runtime = runtime.self;
    core->label = attributes_.label;
    core->native = std::move(*native);
    const std::lock_guard lock(runtime.registry_mutex);
    // The core enters the registry only after its native window exists, so Host::on_window_event
    // only ever finds cores that have one.
    runtime.windows.emplace(core->label, core);
    return Window(core);
  });
}

} // namespace shell
