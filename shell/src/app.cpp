/*
 * Builder gathers plugins, the command handler, the setup step and the clock into one shared
 * Runtime. build() starts the plugins, then the platform, and returns an App. App::run drives the
 * main loop: the setup step and the Ready event run inside it on the main thread, and native
 * objects are released after the loop ends. Each of build and run acts once per runtime; a repeat
 * gets an error or the stored exit code.
 */
#include "runtime.hpp"
#include "shell/fatal.hpp"
#include "text.hpp"

namespace shell {

App::App(std::shared_ptr<detail::Runtime> runtime) : runtime_(std::move(runtime)) {}

AppHandle App::handle() const {
  return AppHandle(runtime_);
}

int App::run(RunEventHandler on_event) {
  detail::Runtime &runtime = *runtime_;
  // A second call returns the stored exit code without running the loop again.
  if (runtime.ran)
    return runtime.exit_code;
  runtime.ran = true;
  runtime.on_event = std::move(on_event);
  // The lambda runs after the loop has marked this thread as main and before it starts
  // dispatching; a setup failure aborts the process.
  runtime.loop.run([&] {
    if (runtime.setup_step) {
      if (auto setup = runtime.setup_step(*this); !setup)
        fatal("Failed to setup app: " + setup.error().message);
    }
    RunEvent ready(RunEvent::Kind::Ready, std::nullopt);
    runtime.dispatch(ready);
  });
  // By this point the loop has ended and the queued work has been drained.
  runtime.release_natives();
  return runtime.exit_code;
}

Builder::Builder(std::shared_ptr<Platform> platform)
    : runtime_(std::make_shared<detail::Runtime>(std::move(platform))) {
  // The runtime holds a weak reference to itself. Posted tasks and replies lock it, so they do
  // nothing once the runtime is gone.
  runtime_->self = runtime_;
}

Builder &Builder::plugin(std::unique_ptr<Plugin> plugin) {
  runtime_->plugins.push_back(std::move(plugin));
  return *this;
}

Builder &Builder::invoke_handler(CommandHandler handler) {
  runtime_->command_handler = std::move(handler);
  return *this;
}

Builder &Builder::setup(SetupStep step) {
  runtime_->setup_step = std::move(step);
  return *this;
}

Builder &Builder::clock(std::shared_ptr<Clock> clock) {
  // Passing a null clock keeps the current one.
  if (clock)
    runtime_->clock = std::move(clock);
  return *this;
}

Result<App> Builder::build(AppContext context) {
  detail::Runtime &runtime = *runtime_;
  if (runtime.built)
    return fail("the app has already been built");
  runtime.built = true;
  // The building thread is the main thread until App::run takes over.
  runtime.loop.mark_main_thread();
  runtime.context.emplace(std::move(context));
  // Plugins first: a second launch is handed over, and the process ends,
  // before the desktop is needed, so it also works where there is none.
  AppHandle app(runtime_);
  for (const auto &plugin : runtime.plugins) {
    if (auto started = plugin->initialize(app); !started)
      return fail(detail::cat(
          {"plugin ", plugin->name(), " failed to initialize: ", started.error().message}));
  }
  if (auto ready = runtime.platform->initialize(*runtime.context); !ready)
    return std::unexpected(ready.error());
  return App(runtime_);
}

} // namespace shell
