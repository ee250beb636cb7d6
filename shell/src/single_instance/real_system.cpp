/*
 * Supplies the real system to the single-instance plugin: connect(2), poll(2), an immediate
 * process exit, the command line from /proc/self/cmdline, and the working directory, plus a
 * five-second send timeout and the default listener limits.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "second_launch.hpp"
#include "single_instance_system.hpp"

namespace shell::plugins::detail {
namespace {

std::vector<std::string> process_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string cmdline{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::string> args;
  // Splits at NUL bytes: "app\0-v\0" gives "app" and "-v", and the final NUL adds no empty
  // argument because start reaches the size and the loop stops.
  for (std::size_t start = 0; start < cmdline.size();) {
    auto end = cmdline.find('\0', start);
    if (end == std::string::npos)
      end = cmdline.size();
    args.push_back(utf8_lossy(std::string_view(cmdline).substr(start, end - start)));
    start = end + 1;
  }
  return args;
}

std::string working_directory() {
  // The buffer doubles from 256 up to 65536 bytes while getcwd reports ERANGE; any other error, or
  // a longer path, gives an empty string.
  for (std::size_t size = 256; size <= 65536; size *= 2) {
    std::string buffer(size, '\0');
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
      buffer.resize(buffer.find('\0'));
      // A directory that is not valid UTF-8 is reported as empty, as if unknown.
      return is_utf8(buffer) ? buffer : std::string();
    }
    if (errno != ERANGE)
      break;
  }
  return {};
}

} // namespace

SingleInstanceSystem real_system() {
  return {
      .connect =
          [](int fd, const sockaddr_un &address) {
            return ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
          },
      .exit_process =
          [](int status) {
            // The other threads of the framework are running: end at once,
            // without static destructors.
            std::fflush(nullptr);
            // _Exit skips static destructors and atexit handlers, so buffered stdio output is
            // flushed first.
            std::_Exit(status);
          },
      .arguments = process_arguments,
      .current_dir = working_directory,
      .send_timeout = std::chrono::milliseconds(5000),
      .poll = ::poll,
      .limits = {},
  };
}

} // namespace shell::plugins::detail
