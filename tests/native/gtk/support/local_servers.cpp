#include "local_servers.hpp"

#include <glib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gtk_app.hpp"

namespace gtk_test {

SilentPort::SilentPort() {
  socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (socket_ >= 0 && ::bind(socket_, reinterpret_cast<sockaddr *>(&address), size) == 0 &&
      ::listen(socket_, 8) == 0 &&
      ::getsockname(socket_, reinterpret_cast<sockaddr *>(&address), &size) == 0)
    port_ = ntohs(address.sin_port);
}

SilentPort::~SilentPort() {
  if (socket_ >= 0)
    ::close(socket_);
}

bool SilentPort::was_contacted() const {
  pollfd waiting{socket_, POLLIN, 0};
  return ::poll(&waiting, 1, 0) > 0;
}

namespace {

std::vector<std::string> https_server_command() {
  const char *tls = std::getenv("RVT_TLS_DIR");
  if (!tls)
    return {};
  const std::string folder(tls);
  return {GTK_TEST_SERVERS "/https_server.py", folder + "/cert.pem", folder + "/key.pem"};
}

} // namespace

HttpsServer::HttpsServer() : ScriptServer(https_server_command()) {}

HttpsServer::HttpsServer(const std::string &certificate, const std::string &key)
    : ScriptServer({GTK_TEST_SERVERS "/https_server.py", certificate, key}) {}

ConnectProxy::ConnectProxy() : ScriptServer({GTK_TEST_SERVERS "/connect_proxy.py"}) {}

ScriptServer::ScriptServer(std::vector<std::string> argv) {
  if (argv.empty())
    return;
  std::vector<char *> args;
  for (auto &arg : argv)
    args.push_back(arg.data());
  args.push_back(nullptr);
  GPid pid = 0;
  int out = -1;
  if (!g_spawn_async_with_pipes(nullptr, args.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr,
                                &pid, nullptr, &out, nullptr, nullptr))
    return;
  pid_ = pid;
  reader_ = std::thread([this, out] { read_log(out); });
  // The first line is the port.
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, deadline, [&] { return port_ != 0 || ended_; });
}

ScriptServer::~ScriptServer() {
  if (pid_) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  if (reader_.joinable())
    reader_.join();
}

void ScriptServer::read_log(int fd) {
  FILE *stream = fdopen(fd, "r");
  char *line = nullptr;
  size_t capacity = 0;
  bool first = true;
  while (stream && getline(&line, &capacity, stream) > 0) {
    const std::lock_guard lock(mutex_);
    if (first)
      port_ = std::atoi(line);
    else if (auto record = shell::Json::parse(line, nullptr, false); !record.is_discarded())
      log_.push_back(std::move(record));
    else
      log_.push_back(std::string(line, std::strcspn(line, "\n")));
    first = false;
    changed_.notify_all();
  }
  free(line);
  if (stream)
    fclose(stream);
  const std::lock_guard lock(mutex_);
  ended_ = true;
  changed_.notify_all();
}

std::vector<shell::Json> ScriptServer::log() const {
  const std::lock_guard lock(mutex_);
  return log_;
}

std::optional<shell::Json>
ScriptServer::wait_for(const std::function<bool(const shell::Json &)> &match) const {
  std::unique_lock lock(mutex_);
  std::optional<shell::Json> found;
  changed_.wait_for(lock, deadline, [&] {
    for (const auto &record : log_)
      if (match(record)) {
        found = record;
        return true;
      }
    return false;
  });
  return found;
}

} // namespace gtk_test
