// Two real processes of a program built with the plugin.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "second_launch.hpp"
#include "shell/json.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
constexpr auto deadline = 10s;

// A started probe with its standard output on a pipe.
class Probe {
public:
  // Forks and runs the probe in cwd with its standard output on a pipe. argv points into args,
  // which is still alive when the child calls execv.
  Probe(const std::vector<std::string> &args, const std::string &cwd) {
    int out[2];
    if (::pipe(out) != 0)
      return;
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(RVT_PROBE));
    for (const auto &arg : args)
      argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      ::close(out[1]);
      // A child that cannot change directory or run the probe exits 127, which exit_status then
      // reports.
      if (::chdir(cwd.c_str()) == 0)
        ::execv(RVT_PROBE, argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    out_ = out[0];
  }
  Probe(const Probe &) = delete;
  Probe &operator=(const Probe &) = delete;
  // A probe whose exit was never collected is killed and reaped, so no test leaves a process
  // running.
  ~Probe() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0)
      ::close(out_);
  }

  // The next line of output; none on time-out or end of output.
  std::optional<std::string> line() {
    const auto until = Clock::now() + deadline;
    while (true) {
      // Buffered lines are served before reading again, so one read holding several lines serves
      // several calls.
      if (const auto end = buffer_.find('\n'); end != std::string::npos) {
        auto line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      // The time left is recomputed on each round, so the whole call is bounded by deadline, not
      // each poll.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
      pollfd fd{out_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) != 1)
        return std::nullopt;
      char chunk[4096];
      const auto got = ::read(out_, chunk, sizeof chunk);
      if (got <= 0)
        return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(got));
    }
  }

  // The exit status once the process has ended; none on time-out or a signal.
  std::optional<int> exit_status() {
    // waitpid with WNOHANG returns 0 while the child runs, hence the 5 ms polling. Once status_ is
    // set, later calls reuse it and the destructor no longer kills.
    for (const auto until = Clock::now() + deadline; !status_ && Clock::now() < until;) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_)
        status_ = status;
      else
        std::this_thread::sleep_for(5ms); // polling for the exit, bounded by the deadline
    }
    if (!status_ || !WIFEXITED(*status_))
      return std::nullopt;
    return WEXITSTATUS(*status_);
  }

private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;
  std::optional<int> status_;
};

TEST(TwoProcesses, SecondLaunchHandsItsArgumentsToTheFirstAndExits) {
  const std::string identifier = "test.single-instance.processes-" + std::to_string(::getpid());
  const auto socket = shell::plugins::detail::socket_path_for(identifier);
  // A directory name with spaces checks that the working directory arrives whole.
  const auto elsewhere = std::filesystem::temp_directory_path() /
                         ("rvt single instance " + std::to_string(::getpid()));
  std::filesystem::create_directories(elsewhere);

  Probe first({identifier}, "/");
  // Waiting for ready means the first probe is listening before the second one starts.
  ASSERT_EQ(first.line(), "ready");
  struct stat st {};
  ASSERT_EQ(::lstat(socket.c_str(), &st), 0);

  Probe second({identifier, "--flag", "zażółć gęślą jaźń", ""}, elsewhere.string());
  EXPECT_EQ(second.exit_status(), 0);
  // The second probe has exited, so its pipe is at end of file and it never printed ready.
  EXPECT_EQ(second.line(), std::nullopt) << "the second never got to run";

  const auto handed = first.line();
  ASSERT_TRUE(handed.has_value());
  const auto json = shell::Json::parse(*handed);
  EXPECT_EQ(json["cwd"], elsewhere.string());
  // The probe hands over its whole command line, so the program path and identifier come first,
  // and the empty last argument is kept.
  EXPECT_EQ(json["args"], (shell::Json{RVT_PROBE, identifier, "--flag", "zażółć gęślą jaźń", ""}));

  // The probe's callback exits with 0 after printing, so the first probe ends on its own.
  EXPECT_EQ(first.exit_status(), 0);
  EXPECT_NE(::lstat(socket.c_str(), &st), 0) << "no socket file after a normal exit";
  std::filesystem::remove_all(elsewhere);
}

} // namespace
