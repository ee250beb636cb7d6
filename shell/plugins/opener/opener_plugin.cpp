// The opener plugin: the desktop's default handler for URLs, as the managed
// `Opener`. Pages get nothing of it; the application opens links itself.

#include "app_access.hpp"
#include "shell/app.hpp"
#include "shell/platform.hpp"
#include "shell/plugins/opener.hpp"

namespace shell::plugins {

namespace {

class PlatformOpener final : public Opener {
public:
  explicit PlatformOpener(std::shared_ptr<OpenerBackend> backend) : backend_(std::move(backend)) {}

  Result<void> open_url(std::string_view url) override {
    if (!backend_)
      return fail("this desktop cannot open URLs");
    return backend_->open_url(url);
  }

private:
  std::shared_ptr<OpenerBackend> backend_;
};

class OpenerPlugin final : public Plugin {
public:
  [[nodiscard]] std::string_view name() const override { return "opener"; }

  Result<void> initialize(AppHandle &app) override {
    app.manage_shared<Opener>(
        std::make_shared<PlatformOpener>(shell::detail::platform_of(app).make_opener()));
    return {};
  }
};

} // namespace

std::unique_ptr<Plugin> opener() {
  return std::make_unique<OpenerPlugin>();
}

} // namespace shell::plugins
