// The start-at-login plugin: the platform's way of starting the program at
// login, as the managed `AutoLaunchManager`. Errors are values.

#include "app_access.hpp"
#include "shell/app.hpp"
#include "shell/platform.hpp"
#include "shell/plugins/autostart.hpp"

namespace shell::plugins {

namespace {

// Wraps the platform's backend, which may be null when the desktop offers none. In that case each
// of the three calls returns the same failure instead of dereferencing it.
class PlatformAutoLaunch final : public AutoLaunchManager {
public:
  explicit PlatformAutoLaunch(std::shared_ptr<AutostartBackend> backend)
      : backend_(std::move(backend)) {}

  Result<bool> is_enabled() override {
    if (!backend_)
      return fail("start at login is not available on this desktop");
    return backend_->is_enabled();
  }
  Result<void> enable() override {
    if (!backend_)
      return fail("start at login is not available on this desktop");
    return backend_->enable();
  }
  Result<void> disable() override {
    if (!backend_)
      return fail("start at login is not available on this desktop");
    return backend_->disable();
  }

private:
  std::shared_ptr<AutostartBackend> backend_;
};

class AutostartPlugin final : public Plugin {
public:
  explicit AutostartPlugin(AutostartSettings settings) : settings_(std::move(settings)) {}

  [[nodiscard]] std::string_view name() const override { return "autostart"; }

  Result<void> initialize(AppHandle &app) override {
    // The registered name falls back to the product name from the app's identity when the settings
    // give none. The arguments come from the settings as they are.
    const AutostartConfig config{settings_.app_name.value_or(app.context().identity.product_name),
                                 settings_.args};
    // The manager is handed to the app even when the platform returns no backend, so only its
    // calls report that start at login is unavailable.
    app.manage_shared<AutoLaunchManager>(std::make_shared<PlatformAutoLaunch>(
        shell::detail::platform_of(app).make_autostart(config, app.context())));
    return {};
  }

private:
  AutostartSettings settings_;
};

} // namespace

std::unique_ptr<Plugin> autostart(AutostartSettings settings) {
  return std::make_unique<AutostartPlugin>(std::move(settings));
}

} // namespace shell::plugins
