#pragma once

// Helpers for the single-instance tests: apps on the headless backend with a
// unique identifier each, a collector for the callback, and raw clients.

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "second_launch.hpp"
#include "shell/app.hpp"
#include "shell/headless/platform.hpp"
#include "single_instance_system.hpp"
#include "test_context.hpp"
#include "unix_socket.hpp"

namespace rvt_test {

using shell::plugins::detail::Fd;
using shell::plugins::detail::SecondLaunch;
using namespace std::chrono_literals;

constexpr auto deadline = 10s;

// An identifier no other test or process uses, and its socket path.
inline std::string unique_identifier() {
  static int counter = 0;
  return "test.single-instance." + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

// What the second-instance callback received.
class Received {
public:
  [[nodiscard]] shell::plugins::SecondInstanceCallback callback() {
    return [this](const shell::AppHandle &, std::vector<std::string> args, std::string cwd) {
      const std::lock_guard lock(mutex_);
      launches_.push_back({std::move(cwd), std::move(args)});
      changed_.notify_all();
    };
  }
  // Waits until `count` launches have arrived; all of them, or none on time-out.
  [[nodiscard]] std::optional<std::vector<SecondLaunch>> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, deadline, [&] { return launches_.size() >= count; }))
      return std::nullopt;
    return launches_;
  }
  [[nodiscard]] std::vector<SecondLaunch> launches() const {
    const std::lock_guard lock(mutex_);
    return launches_;
  }

private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<SecondLaunch> launches_;
};

// The plugin's system calls, with limits small enough for tests and no
// exit: a hand-over is recorded instead.
struct RecordedSystem {
  std::optional<int> exit_status;
  shell::plugins::detail::SingleInstanceSystem system = [this] {
    auto system = shell::plugins::detail::real_system();
    system.exit_process = [this](int status) { exit_status = status; };
    system.limits.read_timeout = 300ms;
    system.limits.max_message = 64 * 1024;
    return system;
  }();
};

inline shell::Result<shell::App> build_app(const std::string &identifier,
                                           shell::plugins::SecondInstanceCallback callback,
                                           shell::plugins::detail::SingleInstanceSystem system) {
  shell::Builder builder(std::make_shared<shell::headless::HeadlessPlatform>());
  builder.plugin(shell::plugins::detail::single_instance(std::move(callback), std::move(system)));
  return builder.build(context_for(identifier));
}

inline std::optional<sockaddr_un> address_of(const std::string &path) {
  return shell::plugins::detail::unix_address(path);
}

// A connected client socket, or an empty one.
inline Fd connect_to(const std::string &path) {
  const auto address = address_of(path);
  Fd fd{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)};
  if (!address || !fd ||
      ::connect(fd.get(), reinterpret_cast<const sockaddr *>(&*address), sizeof *address) != 0)
    return Fd{};
  return fd;
}

// Connects, sends `message` whole and closes; false on any failure.
inline bool send_message(const std::string &path, std::string_view message) {
  const auto fd = connect_to(path);
  if (!fd)
    return false;
  while (!message.empty()) {
    const auto sent = ::send(fd.get(), message.data(), message.size(), MSG_NOSIGNAL);
    if (sent <= 0)
      return false;
    message.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// A socket file at `path` that nothing listens on, as a killed instance leaves.
inline bool make_stale_socket(const std::string &path) {
  const auto address = address_of(path);
  const Fd fd{::socket(AF_UNIX, SOCK_STREAM, 0)};
  return address && fd &&
         ::bind(fd.get(), reinterpret_cast<const sockaddr *>(&*address), sizeof *address) == 0;
}

} // namespace rvt_test
