#include "shell/fatal.hpp"

#include <cstdlib>
#include <unistd.h>

namespace shell {

namespace {
void write_all(std::string_view text) noexcept {
  while (!text.empty()) {
    const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
    if (written <= 0)
      return;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}
} // namespace

void fatal(std::string_view message) noexcept {
  // Plain write(2): no stdio buffers, no locks that another thread may hold.
  write_all(message);
  write_all("\n");
  std::abort();
}

} // namespace shell
