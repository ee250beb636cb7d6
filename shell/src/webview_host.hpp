#pragma once

#include <string_view>

#include "shell/platform.hpp"

namespace shell::detail {

struct Runtime;

// What the backend's web views see of the app: assets, the page API script,
// page commands and window events.
class Host final : public WebviewHost {
public:
  explicit Host(Runtime &runtime) : runtime_(runtime) {}

  [[nodiscard]] const AppContext &context() const override;
  [[nodiscard]] std::optional<ServedAsset> serve(std::string_view path) const override;
  [[nodiscard]] std::string_view page_api_script() const override;
  void on_invoke(std::string_view label, bool local, const Json &message, ReplySink reply) override;
  void on_window_event(std::string_view label, WindowEvent event) override;

private:
  Runtime &runtime_;
};

// The page API script, embedded from shell/js/page-api.js at build time.
[[nodiscard]] std::string_view embedded_page_api_script();

} // namespace shell::detail
