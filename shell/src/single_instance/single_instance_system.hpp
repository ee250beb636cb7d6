#pragma once

// What the single-instance plugin takes from the system, behind a seam so
// that tests can run it in-process: ending the process, the command line,
// the working directory, connect(2), the listener's poll(2) and its limits.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <sys/un.h>
#include <vector>

#include "listener.hpp"
#include "shell/plugins/single_instance.hpp"

namespace shell::plugins::detail {

struct SingleInstanceSystem {
  std::function<int(int fd, const sockaddr_un &address)> connect;
  // Ends this process once its launch has been handed over.
  std::function<void(int status)> exit_process;
  // This process's command line, program path first, as UTF-8.
  std::function<std::vector<std::string>()> arguments;
  // The working directory; empty when unknown or not UTF-8.
  std::function<std::string()> current_dir;
  // Bounds connecting to and writing to a running instance.
  std::chrono::milliseconds send_timeout{5000};
  PollCall poll;
  ListenerLimits limits;
};

[[nodiscard]] SingleInstanceSystem real_system();

[[nodiscard]] std::unique_ptr<Plugin> single_instance(SecondInstanceCallback callback,
                                                      SingleInstanceSystem system);

} // namespace shell::plugins::detail
