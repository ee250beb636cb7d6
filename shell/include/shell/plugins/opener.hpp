#pragma once

#include <memory>
#include <string_view>

#include "shell/error.hpp"
#include "shell/plugin.hpp"

namespace shell::plugins {

// Managed by the opener plugin; look it up with app.state<Opener>().
class Opener {
public:
  virtual ~Opener() = default;
  // Opens `url` with the desktop's default handler.
  virtual Result<void> open_url(std::string_view url) = 0;
};

[[nodiscard]] std::unique_ptr<Plugin> opener();

} // namespace shell::plugins
