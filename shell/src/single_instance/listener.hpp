#pragma once

// Accepts second-launch connections on a background thread and hands each
// complete message on.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <poll.h>
#include <thread>

#include "second_launch.hpp"
#include "unix_socket.hpp"

namespace shell::plugins::detail {

struct ListenerLimits {
  // A connection that has not ended its message by then is dropped.
  std::chrono::milliseconds read_timeout{5000};
  // Bytes past this are read and dropped; the message is handed on cut.
  std::size_t max_message = std::size_t{1} << 20;
  // Connections read at the same time. A new one past this takes the place
  // of the oldest that has sent nothing (else of the oldest).
  std::size_t max_connections = 16;
};

// poll(2), or a stand-in that tests watch.
using PollCall = std::function<int(pollfd *fds, nfds_t count, int timeout_ms)>;

class Listener {
public:
  using Deliver = std::function<void(SecondLaunch launch)>;

  // Serves `socket` (listening, non-blocking) on a thread of its own; none
  // when the system has no descriptor left for it. Only peers of this
  // process's user are read; a message without its separator is dropped.
  // Messages are handed on in the order they were completed.
  [[nodiscard]] static std::unique_ptr<Listener> start(Fd socket, ListenerLimits limits,
                                                       PollCall poll, Deliver deliver);
  Listener(const Listener &) = delete;
  Listener &operator=(const Listener &) = delete;
  ~Listener();

  // Stops accepting and reading, and waits for the thread.
  void stop();

private:
  struct State;
  explicit Listener(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
  std::thread thread_;
};

} // namespace shell::plugins::detail
