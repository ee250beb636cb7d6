#pragma once

// A small app on the headless desktop for the shell's own tests.

#include <chrono>
#include <future>
#include <memory>
#include <optional>

#include "shell/app.hpp"
#include "shell/headless/app_runner.hpp"
#include "shell/headless/platform.hpp"

namespace shell_test {

inline constexpr std::chrono::seconds answer_timeout{10};

[[nodiscard]] inline shell::AppContext make_context(shell::Capabilities capabilities = {}) {
  return shell::AppContext{
      shell::Identity{"Shell Test", "1.0.0", "test.shell", "shell-test", "", {}},
      "default-src 'self'",
      true,
      false,
      std::move(capabilities),
      shell::WebAssetTable({}, {}, {}),
      std::nullopt,
      {}};
}

struct HeadlessApp {
  std::shared_ptr<shell::headless::HeadlessPlatform> platform =
      std::make_shared<shell::headless::HeadlessPlatform>();
  shell::Builder builder{platform};

  // Builds the app and starts its loop; waits for Ready.
  [[nodiscard]] std::unique_ptr<shell::headless::AppRunner>
  start(shell::RunEventHandler on_event = {}, shell::Capabilities capabilities = {}) {
    auto app = builder.build(make_context(std::move(capabilities)));
    if (!app)
      return nullptr;
    auto runner = std::make_unique<shell::headless::AppRunner>(*app, std::move(on_event));
    if (!runner->wait_ready())
      return nullptr;
    return runner;
  }
};

// The answer of a page invocation, or none when it never came.
[[nodiscard]] inline std::optional<std::pair<bool, shell::Json>>
answer_of(std::future<std::pair<bool, shell::Json>> future) {
  if (future.wait_for(answer_timeout) != std::future_status::ready)
    return std::nullopt;
  return future.get();
}

} // namespace shell_test
