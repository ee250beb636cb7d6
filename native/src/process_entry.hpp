#pragma once

namespace radio_velmora_tray {

// What the process entry does before `run`: opens /dev/null on any of the
// standard descriptors 0, 1 and 2 that is closed, ignores SIGPIPE so that a
// write to a closed pipe or socket fails instead of ending the process. The
// calling thread keeps its name: on Linux it is the process's name.
void prepare_process();

} // namespace radio_velmora_tray
