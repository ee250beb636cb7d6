// One running instance per user over a Unix socket in /tmp. The socket is
// owner-only and only peers of the same user are heard; a path that is not
// this user's socket is never trusted, connected to or deleted.
#include <cerrno>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "hand_over_worker.hpp"
#include "second_launch.hpp"
#include "shell/app.hpp"
#include "single_instance_system.hpp"

namespace shell::plugins {
namespace detail {
namespace {

constexpr int backlog = 16;
// Hand-overs waiting for the callback; later ones of a burst are dropped.
constexpr std::size_t max_waiting_hand_overs = 64;

// The path's status when it is a socket of this user, else none.
std::optional<struct stat> own_socket(const std::string &path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode) ||
      status.st_uid != ::geteuid())
    return std::nullopt;
  return status;
}

// Inode numbers are reused at once on some file systems; the change time
// tells a file made later apart.
bool same_file(const struct stat &a, const struct stat &b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
         a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

bool is_stale(int error) {
  return error == ECONNREFUSED || error == ENOENT;
}

bool send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const auto sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

class SingleInstancePlugin final : public Plugin {
public:
  SingleInstancePlugin(SecondInstanceCallback callback, SingleInstanceSystem system)
      : callback_(std::move(callback)), system_(std::move(system)) {}

  [[nodiscard]] std::string_view name() const override { return "single-instance"; }

  Result<void> initialize(AppHandle &app) override {
    path_ = socket_path_for(app.context().identity.identifier);
    const auto address = unix_address(path_);
    if (!address)
      return {}; // no usable path: run without listening
    switch (hand_over(*address)) {
    case Outcome::HandedOver:
      system_.exit_process(0);
      break;
    case Outcome::Listen:
      listen(*address, app);
      break;
    case Outcome::RunAlone:
      break;
    }
    return {};
  }

  void on_run_event(const AppHandle & /*app*/, const RunEvent &event) override {
    if (event.kind() != RunEvent::Kind::Exit)
      return;
    listener_.reset();
    worker_.reset(); // hand-overs still waiting are of no use now
    // Only the file this instance made: a later instance may own the path now.
    if (const auto status = own_socket(path_); bound_ && status && same_file(*status, *bound_))
      ::unlink(path_.c_str());
    bound_.reset();
  }

private:
  enum class Outcome { HandedOver, Listen, RunAlone };

  // Sends this launch to a running instance when there is one of ours.
  Outcome hand_over(const sockaddr_un &address) {
    struct stat status {};
    if (::lstat(path_.c_str(), &status) != 0)
      return errno == ENOENT ? Outcome::Listen : Outcome::RunAlone;
    if (!own_socket(path_))
      return Outcome::RunAlone; // someone else's, or not a socket
    const Fd fd{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    if (!fd)
      return Outcome::RunAlone;
    const auto seconds = system_.send_timeout.count() / 1000;
    const timeval timeout{static_cast<time_t>(seconds),
                          static_cast<suseconds_t>((system_.send_timeout.count() % 1000) * 1000)};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    if (system_.connect(fd.get(), address) != 0)
      return is_stale(errno) ? Outcome::Listen : Outcome::RunAlone;
    if (peer_uid(fd.get()) != ::geteuid())
      return Outcome::RunAlone;
    const auto message = encode_message({system_.current_dir(), system_.arguments()});
    if (!send_all(fd.get(), message))
      return is_stale(errno) ? Outcome::Listen : Outcome::RunAlone;
    return Outcome::HandedOver;
  }

  void listen(const sockaddr_un &address, const AppHandle &app) {
    Fd fd{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)};
    // The socket file takes its mode from the socket at bind time, so it is
    // owner-only from the moment it exists.
    if (!fd || ::fchmod(fd.get(), 0600) != 0)
      return;
    if (own_socket(path_))
      ::unlink(path_.c_str()); // left behind by an instance that is gone
    if (::bind(fd.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
      return;
    bound_ = own_socket(path_);
    if (!bound_ || ::listen(fd.get(), backlog) != 0 ||
        !(listener_ =
              Listener::start(std::move(fd), system_.limits, system_.poll, deliverer(app)))) {
      ::unlink(path_.c_str());
      bound_.reset();
    }
  }

  // Hands each message to the callback on the worker, so that a slow
  // callback never holds up the listener. The app is held weakly: neither
  // the listener nor a waiting hand-over keeps it alive.
  [[nodiscard]] Listener::Deliver deliverer(const AppHandle &app) {
    return [runtime = std::weak_ptr(app.runtime()), callback = callback_,
            worker = worker_](SecondLaunch launch) {
      if (!callback)
        return;
      (void)worker->post([runtime, callback, launch = std::move(launch)]() mutable {
        if (auto alive = runtime.lock())
          callback(AppHandle(std::move(alive)), std::move(launch.args), std::move(launch.cwd));
      });
    };
  }

  SecondInstanceCallback callback_;
  SingleInstanceSystem system_;
  std::string path_;
  std::optional<struct stat> bound_; // the socket file this instance made
  std::shared_ptr<HandOverWorker> worker_ =
      std::make_shared<HandOverWorker>(max_waiting_hand_overs);
  std::unique_ptr<Listener> listener_;
};

} // namespace

std::unique_ptr<Plugin> single_instance(SecondInstanceCallback callback,
                                        SingleInstanceSystem system) {
  return std::make_unique<SingleInstancePlugin>(std::move(callback), std::move(system));
}

} // namespace detail

std::unique_ptr<Plugin> single_instance(SecondInstanceCallback callback) {
  return detail::single_instance(std::move(callback), detail::real_system());
}

} // namespace shell::plugins
