#pragma once

// The shell's own way into an application handle: the runtime behind it and
// its backend. Private to the shell library; the application goes through
// the handle's public calls, which keep the main-thread rule.

#include <memory>

#include "runtime.hpp"
#include "shell/app.hpp"

namespace shell::detail {

struct HandleAccess {
  [[nodiscard]] static const std::shared_ptr<Runtime> &runtime(const AppHandle &app) {
    return app.runtime_;
  }
};

[[nodiscard]] inline const std::shared_ptr<Runtime> &runtime_of(const AppHandle &app) {
  return HandleAccess::runtime(app);
}

[[nodiscard]] inline Platform &platform_of(const AppHandle &app) {
  return *runtime_of(app)->platform;
}

} // namespace shell::detail
