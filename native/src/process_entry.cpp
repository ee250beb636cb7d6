#include "process_entry.hpp"

#include <fcntl.h>

#include <cerrno>
#include <csignal>

namespace radio_velmora_tray {
namespace {

void open_null_on_closed_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
      continue;
    // open() takes the lowest free descriptor, which is this one. A failure
    // leaves it closed: the program then runs as it was started.
    (void)open("/dev/null", O_RDWR);
  }
}

} // namespace

void prepare_process() {
  open_null_on_closed_standard_descriptors();
  std::signal(SIGPIPE, SIG_IGN);
  // On Linux the main thread's name is the process's name (ps, top, pkill
  // read it), so the main thread keeps the executable's name.
}

} // namespace radio_velmora_tray
