#pragma once

// Servers on loopback for the HTTP tests.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/json.hpp"

namespace gtk_test {

// A port where connections are accepted by the kernel and never served, to
// see whether anybody tried.
class SilentPort {
public:
  SilentPort();
  ~SilentPort();
  SilentPort(const SilentPort &) = delete;
  SilentPort &operator=(const SilentPort &) = delete;

  [[nodiscard]] int port() const { return port_; }
  // Whether a connection is waiting to be accepted.
  [[nodiscard]] bool was_contacted() const;

private:
  int socket_ = -1;
  int port_ = 0;
};

// A server script that prints its port on its first line and then a log,
// one line per record (JSON, or kept as a string); stopped by PID.
class ScriptServer {
public:
  explicit ScriptServer(std::vector<std::string> argv);
  ~ScriptServer();
  ScriptServer(const ScriptServer &) = delete;
  ScriptServer &operator=(const ScriptServer &) = delete;

  [[nodiscard]] bool running() const { return port_ != 0; }
  [[nodiscard]] int port() const { return port_; }
  // Every logged record so far.
  [[nodiscard]] std::vector<shell::Json> log() const;
  [[nodiscard]] std::optional<shell::Json>
  wait_for(const std::function<bool(const shell::Json &)> &match) const;

private:
  void read_log(int fd);

  int pid_ = 0;
  int port_ = 0;
  std::thread reader_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<shell::Json> log_;
  bool ended_ = false;
};

// support/https_server.py with the certificate of $RVT_TLS_DIR (not running
// without one), or with the given certificate and key files.
class HttpsServer : public ScriptServer {
public:
  HttpsServer();
  HttpsServer(const std::string &certificate, const std::string &key);
};

// support/connect_proxy.py: logs the target of every tunnel.
class ConnectProxy : public ScriptServer {
public:
  ConnectProxy();
};

} // namespace gtk_test
