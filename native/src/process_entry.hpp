#pragma once

namespace radio_velmora_tray {

// What the process entry does before `run`: opens /dev/null on any of the
// standard descriptors 0, 1 and 2 that is closed, ignores SIGPIPE so that a
// write to a closed pipe or socket fails instead of ending the process, and
// names the calling thread "main".
void prepare_process();

} // namespace radio_velmora_tray
