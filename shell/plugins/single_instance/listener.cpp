#include "listener.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "shell/fatal.hpp"

namespace shell::plugins::detail {
namespace {

using Clock = std::chrono::steady_clock;

// After a failed accept (out of descriptors, say), the socket is left alone
// for this long instead of polling it in a busy loop.
constexpr std::chrono::milliseconds accept_pause{100};
// One connection's reads per round, so that a fast writer cannot starve the
// others.
constexpr std::size_t reads_per_round = 16;
// Connections taken from the backlog per round, so that a flood of connects
// cannot keep the listener from reading.
constexpr std::size_t accepts_per_round = 32;

struct Connection {
  Fd fd;
  std::string data;
  Clock::time_point deadline;
};

int poll_timeout(Clock::time_point now, Clock::time_point next) {
  if (next == Clock::time_point::max())
    return -1;
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
  return static_cast<int>(std::clamp<decltype(wait)>(wait, 0, 60'000));
}

} // namespace

struct Listener::State {
  Fd socket;
  Fd wake{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
  ListenerLimits limits;
  PollCall poll;
  Deliver deliver;
  std::vector<Connection> connections; // oldest first
  // Accepting is paused until then after a failed accept; the past at start.
  Clock::time_point accept_paused_until = Clock::time_point::min();

  void run();
  void accept_pending(Clock::time_point now);
  // Makes room for one more connection when every slot is taken.
  void drop_one_if_full();
  // Reads what has arrived; true when the connection is finished with.
  bool read_from(Connection &connection);
  // Reads every connection that waits in a slot, oldest first.
  void read_waiting();
};

void Listener::State::run() {
  std::vector<pollfd> fds;
  for (;;) {
    const auto now = Clock::now();
    std::erase_if(connections, [&](const Connection &c) { return c.deadline <= now; });
    // The socket is watched even with every slot taken: a new launch then
    // takes the place of a peer that has sent nothing.
    const bool accepting = now >= accept_paused_until;
    auto next = accepting ? Clock::time_point::max() : accept_paused_until;
    fds.assign({{wake.get(), POLLIN, 0}, {accepting ? socket.get() : -1, POLLIN, 0}});
    for (const auto &connection : connections) {
      fds.push_back({connection.fd.get(), POLLIN, 0});
      next = std::min(next, connection.deadline);
    }
    if (poll(fds.data(), fds.size(), poll_timeout(now, next)) < 0) {
      if (errno == EINTR)
        continue;
      return;
    }
    if (fds[0].revents != 0)
      return; // stop() was called
    // In arrival order, so that messages are handed on in that order too.
    std::size_t slot = 0;
    std::erase_if(connections, [&](Connection &connection) {
      return fds[2 + slot++].revents != 0 && read_from(connection);
    });
    if (fds[1].revents != 0)
      accept_pending(Clock::now());
  }
}

void Listener::State::accept_pending(Clock::time_point now) {
  for (std::size_t accepted = 0; accepted < accepts_per_round; ++accepted) {
    Fd peer{::accept4(socket.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)};
    if (!peer) {
      if (errno == EINTR || errno == ECONNABORTED)
        continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK)
        accept_paused_until = now + accept_pause;
      return;
    }
    // Only this user's own processes may hand over; others are dropped.
    if (peer_uid(peer.get()) != ::geteuid())
      continue;
    Connection connection{std::move(peer), {}, now + limits.read_timeout};
    // A peer waiting in a slot may have ended its message after this round's
    // poll and before this launch connected: it goes first.
    read_waiting();
    // A launch writes its message right after connecting: mostly it is all
    // there already and needs no slot.
    if (read_from(connection))
      continue;
    drop_one_if_full();
    connections.push_back(std::move(connection));
  }
}

void Listener::State::drop_one_if_full() {
  if (connections.size() < limits.max_connections || connections.empty())
    return;
  // The oldest peer that has sent nothing goes first; else the oldest.
  const auto silent = std::ranges::find_if(
      connections, [](const Connection &connection) { return connection.data.empty(); });
  connections.erase(silent != connections.end() ? silent : connections.begin());
}

void Listener::State::read_waiting() {
  std::erase_if(connections, [&](Connection &connection) { return read_from(connection); });
}

bool Listener::State::read_from(Connection &connection) {
  char buffer[65536];
  for (std::size_t round = 0; round < reads_per_round; ++round) {
    const auto got = ::recv(connection.fd.get(), buffer, sizeof buffer, 0);
    if (got == 0) {
      if (auto launch = decode_message(connection.data))
        deliver(std::move(*launch));
      return true;
    }
    if (got < 0) {
      if (errno == EINTR)
        continue;
      return errno != EAGAIN && errno != EWOULDBLOCK;
    }
    const auto room = limits.max_message - connection.data.size();
    connection.data.append(buffer, std::min(room, static_cast<std::size_t>(got)));
  }
  return false;
}

std::unique_ptr<Listener> Listener::start(Fd socket, ListenerLimits limits, PollCall poll,
                                          Deliver deliver) {
  auto state = std::make_shared<State>();
  if (!state->wake)
    return nullptr;
  state->socket = std::move(socket);
  state->limits = limits;
  state->poll = std::move(poll);
  state->deliver = std::move(deliver);
  return std::unique_ptr<Listener>(new Listener(std::move(state)));
}

Listener::Listener(std::shared_ptr<State> state) : state_(std::move(state)) {
  try {
    thread_ = std::thread([state = state_] { state->run(); });
  } catch (const std::system_error &) {
    fatal("failed to spawn thread");
  }
}

Listener::~Listener() {
  stop();
}

void Listener::stop() {
  if (!thread_.joinable())
    return;
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = ::write(state_->wake.get(), &one, sizeof one);
  // The last owner of the app may drop it on this thread (while it hands a
  // message on); the thread then ends by itself.
  if (thread_.get_id() == std::this_thread::get_id())
    thread_.detach();
  else
    thread_.join();
}

} // namespace shell::plugins::detail
