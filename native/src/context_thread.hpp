#pragma once

#include <cstddef>
#include <functional>

namespace radio_velmora_tray {

inline constexpr std::size_t context_thread_stack_size = 8 * 1024 * 1024;
inline constexpr const char *context_thread_name = "gen-app-context";

// Runs `body` on a thread of its own with an 8 MiB stack and waits for it.
// A thread that cannot be started ends the process.
void run_on_context_thread(const std::function<void()> &body);

} // namespace radio_velmora_tray
