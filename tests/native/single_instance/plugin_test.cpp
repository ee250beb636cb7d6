// The single-instance plugin in this process, on real sockets in /tmp.
#include <gtest/gtest.h>

#include <condition_variable>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

#include "shell/headless/app_runner.hpp"
#include "single_instance_fixture.hpp"

namespace {

using namespace rvt_test;
using shell::headless::AppRunner;
using shell::plugins::detail::encode_message;
using shell::plugins::detail::socket_path_for;
using namespace std::string_view_literals;

constexpr uid_t other_uid = 65534; // nobody

// Each test gets its own identifier, from the pid and a counter, so socket paths never collide
// between tests or parallel runs.
class SingleInstance : public testing::Test {
protected:
  // Unlinks whatever the test left at the path; when the plugin already removed it, the error is
  // ignored.
  void TearDown() override { ::unlink(path.c_str()); }

  // The running instance: the app on its loop, listening.
  std::unique_ptr<AppRunner> start_instance() {
    // recorded.system replaces the process exit with a recorder, so if the plugin chose to hand
    // over instead of listening, the test process runs on and exit_status shows it.
    auto app = build_app(identifier, received.callback(), recorded.system);
    if (!app) {
      ADD_FAILURE() << app.error().message;
      return nullptr;
    }
    auto runner = std::make_unique<AppRunner>(std::move(*app));
    // EXPECT, not ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(runner->wait_ready());
    return runner;
  }

  // lstat reports the path itself, not what a symlink points to; nullopt when nothing is there.
  [[nodiscard]] std::optional<struct stat> status() const {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
      return std::nullopt;
    return st;
  }

  // Declared before path on purpose: members are initialised in declaration order, and path is
  // derived from identifier.
  const std::string identifier = unique_identifier();
  const std::string path = socket_path_for(identifier);
  Received received;
  RecordedSystem recorded;
};

TEST_F(SingleInstance, ListensOnAnOwnerOnlySocketAndRemovesItOnExit) {
  auto runner = start_instance();
  ASSERT_TRUE(runner);
  const auto st = status();
  ASSERT_TRUE(st.has_value());
  EXPECT_TRUE(S_ISSOCK(st->st_mode));
  // Masking with 0777 drops the file-type bits that S_ISSOCK checked above, leaving only the
  // permission bits.
  EXPECT_EQ(st->st_mode & 0777, 0600u);
  EXPECT_EQ(st->st_uid, ::geteuid());

  ASSERT_TRUE(send_message(path, encode_message({"/home/u", {"/usr/bin/prog", "--x", "y z"}})));
  const auto launches = received.wait_for(1);
  ASSERT_TRUE(launches.has_value());
  EXPECT_EQ((*launches)[0].cwd, "/home/u");
  EXPECT_EQ((*launches)[0].args, (std::vector<std::string>{"/usr/bin/prog", "--x", "y z"}));

  // The test expects 0 back from stop(0), and after this normal exit the plugin must have unlinked
  // its socket.
  EXPECT_EQ(runner->stop(0), 0);
  EXPECT_FALSE(status().has_value()) << "the socket file is gone after a normal exit";
}

TEST_F(SingleInstance, SecondLaunchHandsOverAndEnds) {
  auto first = start_instance();
  ASSERT_TRUE(first);

  // A second app with the same identifier is built in this same process. Its own system supplies
  // the arguments and directory it sends, and its recorder shows whether it handed over.
  RecordedSystem second;
  second.system.arguments = [] {
    return std::vector<std::string>{"/opt/radio", "--flag", "zażółć"};
  };
  second.system.current_dir = [] { return std::string("/srv/some dir"); };
  Received unused;
  const auto app = build_app(identifier, unused.callback(), second.system);
  ASSERT_TRUE(app.has_value());
  // The hand-over happens inside build_app: by the time it returns, the second system's exit hook
  // has already been called with 0.
  EXPECT_EQ(second.exit_status, 0) << "the second process ends with status 0";

  const auto launches = received.wait_for(1);
  ASSERT_TRUE(launches.has_value());
  EXPECT_EQ((*launches)[0].cwd, "/srv/some dir");
  EXPECT_EQ((*launches)[0].args, (std::vector<std::string>{"/opt/radio", "--flag", "zażółć"}));
  // Receiving a launch must not end the first instance, so its recorder stays empty.
  EXPECT_FALSE(recorded.exit_status.has_value()) << "the first one runs on";
}

TEST_F(SingleInstance, SecondLaunchHandsOverWithoutADesktop) {
  auto first = start_instance();
  ASSERT_TRUE(first);

  RecordedSystem second;
  // The platform is made to fail its initialisation, so a hand-over that still happens must come
  // before the build reaches the platform.
  auto no_display = std::make_shared<shell::headless::HeadlessPlatform>();
  no_display->faults().fail_initialize = true;
  shell::Builder builder(no_display);
  // An empty callback: this process never receives a launch.
  builder.plugin(shell::plugins::detail::single_instance({}, second.system));
  (void)builder.build(context_for(identifier));
  EXPECT_EQ(second.exit_status, 0) << "handed over before the desktop was needed";
  EXPECT_TRUE(received.wait_for(1).has_value());
}

TEST_F(SingleInstance, ReplacesAStaleSocket) {
  // A bound socket file that nobody listens on; the failing connect_to confirms it is stale before
  // the instance starts.
  ASSERT_TRUE(make_stale_socket(path));
  ASSERT_FALSE(connect_to(path)) << "refused: nobody listens";

  auto runner = start_instance();
  ASSERT_TRUE(runner);
  // No hand-over shows the stale socket was told apart from a live one. The successful send below
  // shows a listening socket took its place.
  EXPECT_FALSE(recorded.exit_status.has_value());
  ASSERT_TRUE(send_message(path, encode_message({"/", {"prog"}}))) << "a new socket listens";
  EXPECT_TRUE(received.wait_for(1).has_value());
}

TEST_F(SingleInstance, LeavesAFileThatIsNoSocketAlone) {
  { std::ofstream(path) << "not a socket"; }
  auto runner = start_instance();
  ASSERT_TRUE(runner);
  EXPECT_FALSE(recorded.exit_status.has_value());
  const auto st = status();
  ASSERT_TRUE(st.has_value());
  EXPECT_TRUE(S_ISREG(st->st_mode));
  // 12 bytes is the length of the text written above, so the file is untouched.
  EXPECT_EQ(st->st_size, 12);
  EXPECT_EQ(runner->stop(0), 0);
  EXPECT_TRUE(status().has_value()) << "not removed at exit either";
}

TEST_F(SingleInstance, RunsWithoutListeningWhenTheSocketCannotBeReached) {
  ASSERT_TRUE(make_stale_socket(path));
  // Only the plugin's connect is replaced, failing with a permission error instead of a refusal.
  // The plugin then neither hands over nor replaces the stale socket, and runs on without a
  // listener.
  recorded.system.connect = [](int, const sockaddr_un &) {
    errno = EACCES;
    return -1;
  };
  auto runner = start_instance();
  ASSERT_TRUE(runner);
  EXPECT_FALSE(recorded.exit_status.has_value());
  EXPECT_TRUE(status().has_value());
  // connect_to uses the real connect, so its failure shows no new listener took the path.
  EXPECT_FALSE(connect_to(path)) << "the old socket is not replaced: nobody listens";
}

TEST_F(SingleInstance, KeepsASocketFileThatIsNoLongerItsOwnAtExit) {
  auto runner = start_instance();
  ASSERT_TRUE(runner);
  // Another instance took the path over meanwhile.
  ASSERT_EQ(::unlink(path.c_str()), 0);
  // The file now at the path is not the one the instance bound, and stop must leave it in place.
  ASSERT_TRUE(make_stale_socket(path));
  EXPECT_EQ(runner->stop(0), 0);
  EXPECT_TRUE(status().has_value());
}

TEST_F(SingleInstance, MalformedMessagesAreDroppedOrRepaired) {
  auto runner = start_instance();
  ASSERT_TRUE(runner);
  // Four messages go out. Two have no separator and are dropped, one carries ill-formed UTF-8 in
  // both the directory and the arguments and is repaired, and one is well formed. So only two
  // launches are awaited.
  ASSERT_TRUE(send_message(path, "no separator at all"));
  ASSERT_TRUE(send_message(path, ""));
  // A char array measured with sizeof minus one keeps the embedded NULs; a string_view built from
  // a C string would stop at the first NUL.
  static constexpr char invalid_utf8[] = "\xff\xfe/dir\0\0prog\0\xc3(\xed\xa0\x80";
  ASSERT_TRUE(send_message(path, std::string_view(invalid_utf8, sizeof invalid_utf8 - 1)));
  ASSERT_TRUE(send_message(path, encode_message({"/after", {"prog"}})));

  const auto launches = received.wait_for(2);
  ASSERT_TRUE(launches.has_value());
  std::vector<std::string> cwds;
  for (const auto &launch : *launches) {
    cwds.push_back(launch.cwd);
    if (launch.cwd != "/after") {
      EXPECT_EQ(launch.cwd, "\uFFFD\uFFFD/dir");
      EXPECT_EQ(launch.args, (std::vector<std::string>{"prog", "\uFFFD(\uFFFD\uFFFD\uFFFD"}));
    }
  }
  // The two launches may arrive in either order, so their directories are sorted before comparing.
  std::ranges::sort(cwds);
  EXPECT_EQ(cwds, (std::vector<std::string>{"/after", "\uFFFD\uFFFD/dir"}));
}

TEST_F(SingleInstance, CutsAHugeMessageAndReadsItToTheEnd) {
  auto runner = start_instance();
  ASSERT_TRUE(runner);
  // Three times the message limit, so the instance must cut the message and still drain the rest.
  // Otherwise the sender could block on a full socket buffer.
  const std::string huge(3 * recorded.system.limits.max_message, 'x');
  const auto message = encode_message({"/huge", {"prog", huge}});
  bool sent = false;
  // On its own thread because send_message only returns once every byte is written, which needs
  // the instance reading meanwhile.
  std::thread sender([&] { sent = send_message(path, message); });
  const auto launches = received.wait_for(1);
  sender.join();
  EXPECT_TRUE(sent) << "the sender could write it all";
  ASSERT_TRUE(launches.has_value());
  EXPECT_EQ((*launches)[0].cwd, "/huge");
  ASSERT_EQ((*launches)[0].args.size(), 2u);
  // With max_message at 64 * 1024 = 65536 and "/huge\0\0prog\0" taking 5 + 2 + 4 + 1 = 12 bytes,
  // the second argument keeps 65524 bytes.
  EXPECT_EQ((*launches)[0].args[1].size(),
            recorded.system.limits.max_message - "/huge\0\0prog\0"sv.size());
}

TEST_F(SingleInstance, APeerThatNeverWritesBlocksNoOneAndIsDropped) {
  auto runner = start_instance();
  ASSERT_TRUE(runner);
  // A connected client that never writes; the send that follows must still be served while it
  // stays open.
  const auto silent = connect_to(path);
  ASSERT_TRUE(silent);
  ASSERT_TRUE(send_message(path, encode_message({"/", {"prog"}})));
  EXPECT_TRUE(received.wait_for(1).has_value()) << "served while the silent peer waits";

  // After the read time-out the instance hangs up on it.
  pollfd fd{silent.get(), POLLIN, 0};
  // poll waits up to deadline, 10 s, far beyond the 300 ms read time-out set by RecordedSystem.
  // When the instance hangs up, the socket turns readable and recv below returns 0, end of stream.
  ASSERT_EQ(::poll(&fd, 1, static_cast<int>(std::chrono::milliseconds(deadline).count())), 1);
  char byte = 0;
  EXPECT_EQ(::recv(silent.get(), &byte, 1, 0), 0);
}

TEST_F(SingleInstance, ASecondLaunchGetsThroughWhileSilentPeersHoldEverySlot) {
  // Silent peers are never served by timing out here.
  recorded.system.limits.read_timeout = 10 * deadline;
  auto runner = start_instance();
  ASSERT_TRUE(runner);
  // Every slot and the whole backlog, as far as the listener lets them fill.
  std::vector<Fd> silent;
  const auto address = *address_of(path);
  // Non-blocking sockets make connect fail at once instead of waiting when the backlog is full.
  // The first failure ends the loop, and every connection made before it stays silent.
  for (std::size_t i = 0; i < 3 * recorded.system.limits.max_connections; ++i) {
    Fd fd{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)};
    if (::connect(fd.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
      break;
    silent.push_back(std::move(fd));
  }

  // Another in-process second launch, with a directory no message in this test uses, so the launch
  // received below can only be this one.
  RecordedSystem second;
  second.system.send_timeout = 1s; // a launch that takes longer gives up
  second.system.current_dir = [] { return std::string("/real"); };
  Received unused;
  ASSERT_TRUE(build_app(identifier, unused.callback(), second.system).has_value());
  EXPECT_EQ(second.exit_status, 0) << "handed over within its 1 s limit";
  const auto launches = received.wait_for(1);
  ASSERT_TRUE(launches.has_value());
  EXPECT_EQ((*launches)[0].cwd, "/real");
}

TEST_F(SingleInstance, HandOversRunOneAfterAnotherOnOneThreadInArrivalOrder) {
  std::mutex mutex;
  std::condition_variable changed;
  bool first_may_end = false;
  std::vector<std::pair<std::string, std::thread::id>> calls;
  auto app = build_app(
      identifier,
      [&](const shell::AppHandle &, std::vector<std::string>, std::string cwd) {
        std::unique_lock lock(mutex);
        // The first call waits until all twenty messages are sent, so later messages must queue
        // while a callback runs. The checks below then catch any call made out of order or on
        // another thread.
        if (calls.empty())
          changed.wait_for(lock, deadline, [&] { return first_may_end; });
        calls.emplace_back(std::move(cwd), std::this_thread::get_id());
        changed.notify_all();
      },
      recorded.system);
  ASSERT_TRUE(app.has_value());
  AppRunner runner(std::move(*app));
  ASSERT_TRUE(runner.wait_ready());

  std::vector<std::string> sent;
  for (int i = 0; i < 20; ++i) {
    sent.push_back("/" + std::to_string(i));
    // Every send must finish while the first callback is still held, so the plugin cannot be
    // reading messages on the callback's thread.
    ASSERT_TRUE(send_message(path, encode_message({sent.back(), {"prog"}})));
  }
  {
    const std::lock_guard lock(mutex);
    first_may_end = true;
    changed.notify_all();
  }
  std::unique_lock lock(mutex);
  // Every call notifies, and the predicate reads calls under the same mutex the callback locks.
  ASSERT_TRUE(changed.wait_for(lock, deadline, [&] { return calls.size() == sent.size(); }));
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(calls[i].first, sent[i]);
    EXPECT_EQ(calls[i].second, calls[0].second) << "one worker, not a thread per message";
  }
}

// Runs `child` in a forked process as another user; its exit status.
template <class Child> int as_other_user(Child child) {
  // The child drops its group before its user, because once setuid leaves root, setgid is no
  // longer permitted; 99 marks a failed switch. _exit keeps the child from running the parent's
  // exit handlers.
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgid(other_uid) != 0 || ::setuid(other_uid) != 0)
      ::_exit(99);
    ::_exit(child());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // -1 when the child ended by a signal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(SingleInstance, IgnoresPeersOfAnotherUser) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root to act as another user";
  auto runner = start_instance();
  ASSERT_TRUE(runner);
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0); // let the other user reach it at all
  const auto address = *address_of(path);
  const auto message = encode_message({"/intruder", {"prog"}});
  const int status = as_other_user([&] {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // 1 tells the parent the other user's process could not even connect.
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
      return 1;
    // The instance may hang up before this arrives; either way it is not heard.
    (void)::send(fd, message.data(), message.size(), MSG_NOSIGNAL);
    return 0;
  });
  ASSERT_EQ(status, 0) << "the other user's process connected";
  ASSERT_TRUE(send_message(path, encode_message({"/own", {"prog"}})));
  const auto launches = received.wait_for(1);
  ASSERT_TRUE(launches.has_value());
  // Exactly one launch, and it is this process's own: the other user's message never reached the
  // callback.
  EXPECT_EQ(received.launches().size(), 1u);
  EXPECT_EQ((*launches)[0].cwd, "/own");
}

TEST_F(SingleInstance, NeverTrustsOrDeletesAnotherUsersSocket) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root to act as another user";
  // Three pipes order the two processes. ready: the other user listens, done: the test has started
  // its instance, verdict: whether anyone connected in between.
  int ready[2], done[2], verdict[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  ASSERT_EQ(::pipe(verdict), 0);
  const auto address = *address_of(path);
  std::thread other([&] {
    EXPECT_EQ(as_other_user([&] {
                // Listens at the path, world-writable, and reports whether
                // anyone connected before the test says it is done.
                const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
                ::umask(0);
                // With the umask cleared, the socket file is world-writable, so the instance could
                // reach it if it tried.
                if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
                    ::listen(fd, 4) != 0)
                  return 1;
                char byte = 1;
                if (::write(ready[1], &byte, 1) != 1 || ::read(done[0], &byte, 1) != 1)
                  return 2;
                // accept on a non-blocking socket returns at once: C for a pending connection, N
                // for none.
                byte = ::accept(fd, nullptr, nullptr) >= 0 ? 'C' : 'N';
                return ::write(verdict[1], &byte, 1) == 1 ? 0 : 3;
              }),
              0);
  });
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);

  auto runner = start_instance();
  ASSERT_TRUE(runner);
  EXPECT_FALSE(recorded.exit_status.has_value()) << "no hand-over to a stranger";
  ASSERT_EQ(::write(done[1], &byte, 1), 1);
  ASSERT_EQ(::read(verdict[0], &byte, 1), 1);
  other.join();
  EXPECT_EQ(byte, 'N') << "the instance never connected to it";
  const auto st = status();
  ASSERT_TRUE(st.has_value()) << "the other user's socket is still there";
  // The path still belongs to the other user: the instance neither replaced nor deleted it.
  EXPECT_EQ(st->st_uid, other_uid);
  EXPECT_EQ(runner->stop(0), 0);
  EXPECT_TRUE(status().has_value()) << "and stays after exit";
  for (int fd : {ready[0], ready[1], done[0], done[1], verdict[0], verdict[1]})
    ::close(fd);
}

} // namespace
