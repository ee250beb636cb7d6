#pragma once

// The few POSIX socket pieces of the single-instance plugin.

#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>
#include <utility>

namespace shell::plugins::detail {

// An owned file descriptor.
class Fd {
public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd &operator=(Fd &&other) noexcept;
  Fd(const Fd &) = delete;
  Fd &operator=(const Fd &) = delete;
  ~Fd();

  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] explicit operator bool() const { return fd_ >= 0; }

private:
  int fd_ = -1;
};

// A Unix socket address; none when `path` does not fit.
[[nodiscard]] std::optional<sockaddr_un> unix_address(const std::string &path);

// The user id of the process at the other end of a connected Unix socket.
[[nodiscard]] std::optional<uid_t> peer_uid(int fd);

} // namespace shell::plugins::detail
