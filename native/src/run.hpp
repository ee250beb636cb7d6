#pragma once

#include <functional>
#include <memory>

#include "shell/app.hpp"
#include "shell/clock.hpp"
#include "shell/context.hpp"
#include "shell/platform.hpp"
#include "shell/run_event.hpp"

namespace radio_velmora_tray {

using ContextFactory = std::function<shell::AppContext()>;

// The compiled-in context around the embedded front end.
[[nodiscard]] shell::AppContext compiled_in_context();

// Assembles the application on `platform`: the four plugins, the shared
// state, the command handler and `setup` as the setup step; then builds it
// with the context that `make_context` gives on the context thread.
[[nodiscard]] shell::Result<shell::App> build_app(std::shared_ptr<shell::Platform> platform,
                                                  std::shared_ptr<shell::Clock> clock,
                                                  shell::SetupStep setup,
                                                  const ContextFactory &make_context);

// The whole life of the process: builds the application on `platform`, runs
// its event loop and exits with the loop's exit code.
[[noreturn]] void run(std::shared_ptr<shell::Platform> platform);

// Keeps the program running when its last window closes: an exit request
// without an exit code is prevented; every other event is ignored.
void on_run_event(const shell::AppHandle &app, shell::RunEvent &event);

} // namespace radio_velmora_tray
