#pragma once

// Start at login the XDG way: a per-user entry in
// $XDG_CONFIG_HOME/autostart/, named for the application, that runs this
// executable. Safe to call from any thread.

#include <string>
#include <vector>

#include "shell/platform.hpp"

namespace shell::gtk {

class XdgAutostart final : public AutostartBackend {
public:
  XdgAutostart(std::string app_name, std::vector<std::string> args);

  [[nodiscard]] Result<bool> is_enabled() override;
  Result<void> enable() override;
  Result<void> disable() override;

private:
  [[nodiscard]] Result<std::string> entry_path() const;

  std::string app_name_;
  std::vector<std::string> args_;
};

} // namespace shell::gtk
