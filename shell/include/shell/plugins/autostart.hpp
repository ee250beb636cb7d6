#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/error.hpp"
#include "shell/plugin.hpp"

namespace shell::plugins {

enum class LauncherKind { LaunchAgent };

struct AutostartSettings {
  LauncherKind launcher = LauncherKind::LaunchAgent;
  std::vector<std::string> args;
  std::optional<std::string> app_name; // none: the package's product name
};

// Managed by the start-at-login plugin; look it up with
// app.state<AutoLaunchManager>().
class AutoLaunchManager {
public:
  virtual ~AutoLaunchManager() = default;
  [[nodiscard]] virtual Result<bool> is_enabled() = 0;
  virtual Result<void> enable() = 0;
  virtual Result<void> disable() = 0;
};

[[nodiscard]] std::unique_ptr<Plugin> autostart(AutostartSettings settings);

} // namespace shell::plugins
