/*
 * Provides the POSIX pieces for the Unix socket. Fd owns a descriptor and closes it on destruction
 * or when a move replaces it. unix_address builds a sockaddr_un from a filesystem path, and
 * peer_uid reads the connected peer's user id through SO_PEERCRED.
 */
#include "unix_socket.hpp"

#include <cstring>
#include <unistd.h>

namespace shell::plugins::detail {

Fd &Fd::operator=(Fd &&other) noexcept {
  if (this != &other) {
    // The held descriptor is closed before the other one is taken over. The source is left at -1,
    // so its destructor closes nothing.
    if (fd_ >= 0)
      ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

Fd::~Fd() {
  if (fd_ >= 0)
    ::close(fd_);
}

std::optional<sockaddr_un> unix_address(const std::string &path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path and its terminating NUL must both fit in sun_path, hence >=. An empty path is
  // refused.
  if (path.empty() || path.size() >= sizeof address.sun_path)
    return std::nullopt;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

std::optional<uid_t> peer_uid(int fd) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  // A short length written back by getsockopt counts as failure, just like a nonzero return.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
      length != sizeof credentials)
    return std::nullopt;
  return credentials.uid;
}

} // namespace shell::plugins::detail
