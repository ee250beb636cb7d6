/*
 * Assembles and runs the application. build_app registers the four plugins, the shared AppState,
 * the command dispatcher and the setup step on a builder. It then builds the app with a context
 * made on a separate large-stack thread. run exits with the event loop's code, or through
 * shell::fatal when building fails.
 */
#include "run.hpp"

#include <cstdlib>
#include <optional>
#include <utility>

#include "app_context.hpp"
#include "app_state.hpp"
#include "commands.hpp"
#include "context_thread.hpp"
#include "setup.hpp"
#include "shell/fatal.hpp"
#include "shell/plugins/autostart.hpp"
#include "shell/plugins/http.hpp"
#include "shell/plugins/opener.hpp"
#include "shell/plugins/single_instance.hpp"
#include "visibility.hpp"

namespace radio_velmora_tray {
namespace {

[[nodiscard]] shell::AppContext build_context_on_thread(const ContextFactory &make_context) {
  // Filled on the other thread; run_on_context_thread joins before returning, so the optional
  // holds a value when it is moved out.
  std::optional<shell::AppContext> context;
  run_on_context_thread([&] { context.emplace(make_context()); });
  return std::move(*context);
}

} // namespace

shell::AppContext compiled_in_context() {
  return build_app_context(make_web_asset_table());
}

shell::Result<shell::App> build_app(std::shared_ptr<shell::Platform> platform,
                                    std::shared_ptr<shell::Clock> clock, shell::SetupStep setup,
                                    const ContextFactory &make_context) {
  shell::Builder builder(std::move(platform));
  builder.clock(std::move(clock))
      .plugin(shell::plugins::single_instance(on_second_instance))
      .plugin(shell::plugins::http())
      .plugin(shell::plugins::opener())
      .plugin(
          shell::plugins::autostart({shell::plugins::LauncherKind::LaunchAgent, {}, std::nullopt}))
      .manage<AppState>()
      .invoke_handler(dispatch_command)
      .setup(std::move(setup));
  // No application menu is set: the default one is a menu-bar concept of
  // other desktops, and the GTK backend has none to show.
  return builder.build(build_context_on_thread(make_context));
}

void run(std::shared_ptr<shell::Platform> platform) {
  auto app = build_app(std::move(platform), shell::system_clock(), setup_app, compiled_in_context);
  if (!app)
    shell::fatal("failed to build Radio Velmora Tray: " + app.error().message);
  // Reached only when the loop returns; its value becomes the process exit status.
  std::exit(app->run(on_run_event));
}

void on_run_event(const shell::AppHandle & /*app*/, shell::RunEvent &event) {
  // Only an exit request without a code is blocked; a request that carries a code goes through.
  if (event.kind() == shell::RunEvent::Kind::ExitRequested && !event.code())
    event.prevent_exit();
}

} // namespace radio_velmora_tray
