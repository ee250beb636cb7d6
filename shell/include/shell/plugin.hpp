#pragma once

#include <string_view>

#include "shell/error.hpp"
#include "shell/ipc.hpp"
#include "shell/run_event.hpp"

namespace shell {

class AppHandle;

// A unit of framework functionality registered on the Builder. Plugins are
// initialised in registration order at the end of Builder::build and hear
// every run event.
class Plugin {
public:
  virtual ~Plugin() = default;
  [[nodiscard]] virtual std::string_view name() const = 0;
  virtual Result<void> initialize(AppHandle &app) = 0;
  virtual void on_run_event(const AppHandle & /*app*/, const RunEvent & /*event*/) {}
  // Framework commands of the plugin, named "plugin:NAME|COMMAND". Returns
  // false when the command is not one of the plugin's own.
  virtual bool handle_command(const AppHandle & /*app*/, Invocation & /*inv*/) { return false; }
};

} // namespace shell
