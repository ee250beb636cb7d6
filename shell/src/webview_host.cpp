/*
 * Implements the host that backend web views call into. It serves app assets by path, and HTML
 * responses also get the app's content security policy with that asset's hashes. It hands out the
 * embedded page API script and passes page invocations to the command router. Window events go to
 * the listeners of the window with that label. On Destroyed it drops the native window and
 * unregisters the window, and once none remain it posts an exit request to the loop.
 */
#include "webview_host.hpp"

#include "command_router.hpp"
#include "runtime.hpp"

namespace shell::detail {

const AppContext &Host::context() const {
  return *runtime_.context;
}

std::optional<WebviewHost::ServedAsset> Host::serve(std::string_view path) const {
  // The query and fragment are cut off, so `/index.html?x=1#top` looks up `/index.html`; with
  // neither present, npos keeps the whole path.
  const auto end = path.find_first_of("?#");
  std::string key(path.substr(0, end));
  if (!key.starts_with('/'))
    key.insert(0, "/");
  const AppContext &app_context = context();
  auto body = app_context.assets.get(key);
  if (!body)
    return std::nullopt;
  ServedAsset asset{std::move(*body), std::string(mime_type_for(key)), std::nullopt};
  // Only HTML responses carry a policy; other assets leave it empty.
  if (asset.mime_type.starts_with("text/html"))
    asset.content_security_policy =
        policy_with_hashes(app_context.content_security_policy, app_context.assets.csp_hashes(key));
  return asset;
}

std::string_view Host::page_api_script() const {
  return embedded_page_api_script();
}

void Host::on_invoke(std::string_view label, bool local, const Json &message, ReplySink reply) {
  route_invoke(runtime_, label, local, message, std::move(reply));
}

void Host::on_window_event(std::string_view label, WindowEvent event) {
  std::shared_ptr<WindowCore> core;
  {
    // The core is copied out under the lock so that listeners run without holding it; an unknown
    // label is ignored.
    const std::lock_guard lock(runtime_.registry_mutex);
    if (const auto found = runtime_.windows.find(label); found != runtime_.windows.end())
      core = found->second;
  }
  if (!core)
    return;
  // A copy: a listener may add listeners.
  const auto listeners = core->listeners;
  for (const auto &listener : listeners)
    listener(event);
  if (event.kind != WindowEvent::Kind::Destroyed)
    return;

  core->native.reset();
  bool last = false;
  {
    const std::lock_guard lock(runtime_.registry_mutex);
    runtime_.windows.erase(core->label);
    last = runtime_.windows.empty();
  }
  // Every window is gone: ask to exit, without a code, so that it can be
  // prevented.
  if (last)
    runtime_.loop.post([weak = runtime_.self] {
      if (auto runtime = weak.lock())
        runtime->request_exit(std::nullopt);
    });
}

} // namespace shell::detail
