#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/plugin.hpp"

namespace shell {
class AppHandle;
}

namespace shell::plugins {

using SecondInstanceCallback =
    std::function<void(const AppHandle &app, std::vector<std::string> args, std::string cwd)>;

// One running instance per user: a later launch hands its arguments and
// working directory to the running one and exits with status 0.
[[nodiscard]] std::unique_ptr<Plugin> single_instance(SecondInstanceCallback callback);

} // namespace shell::plugins
