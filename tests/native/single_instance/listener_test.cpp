// The second-launch listener and its hand-over worker, in this process on
// real sockets, with poll(2) watched through the seam.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <thread>

#include "hand_over_worker.hpp"
#include "listener.hpp"
#include "single_instance_fixture.hpp"

namespace {

using namespace rvt_test;
using shell::plugins::detail::encode_message;
using shell::plugins::detail::HandOverWorker;
using shell::plugins::detail::Listener;
using shell::plugins::detail::ListenerLimits;
using shell::plugins::detail::socket_path_for;

// What the listener asked poll(2) for, call by call.
class WatchedPoll {
public:
  struct Call {
    nfds_t count;
    int timeout_ms;
  };
  [[nodiscard]] shell::plugins::detail::PollCall call() {
    return [this](pollfd *fds, nfds_t count, int timeout_ms) {
      {
        const std::lock_guard lock(mutex_);
        calls_.push_back({count, timeout_ms});
        changed_.notify_all();
      }
      const int ready = ::poll(fds, count, timeout_ms);
      std::function<void()> step;
      {
        const std::lock_guard lock(mutex_);
        if (ready > 0 && count == step_count_ && fds[1].revents != 0)
          step = std::exchange(step_, nullptr);
      }
      if (step)
        step();
      return ready;
    };
  }
  // Runs `step` once on the listener's thread, right after a poll(2) of
  // `count` descriptors has found the socket ready: what `step` does, the
  // listener sees only after it has taken that round's readiness.
  void after_poll_of(nfds_t count, std::function<void()> step) {
    const std::lock_guard lock(mutex_);
    step_count_ = count;
    step_ = std::move(step);
  }
  // The first call that watches `count` descriptors, once it has come.
  [[nodiscard]] std::optional<Call> wait_for_count(nfds_t count) {
    std::unique_lock lock(mutex_);
    std::optional<Call> found;
    changed_.wait_for(lock, deadline, [&] {
      for (const auto &call : calls_)
        if (call.count == count)
          found = call;
      return found.has_value();
    });
    return found;
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Call> calls_;
  nfds_t step_count_ = 0;
  std::function<void()> step_;
};

class ListenerTest : public testing::Test {
protected:
  void TearDown() override {
    listener.reset();
    ::unlink(path.c_str());
  }

  // Listens at `path` with `limits`; a read time-out far past the test's
  // own deadline, so that nothing here is served by a peer timing out.
  void start(std::size_t max_connections) {
    const auto address = address_of(path);
    ASSERT_TRUE(address);
    Fd fd{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)};
    ASSERT_EQ(::bind(fd.get(), reinterpret_cast<const sockaddr *>(&*address), sizeof *address), 0);
    ASSERT_EQ(::listen(fd.get(), 4), 0);
    ListenerLimits limits;
    limits.read_timeout = 10 * deadline;
    limits.max_connections = max_connections;
    listener = Listener::start(std::move(fd), limits, poll.call(), [this](SecondLaunch launch) {
      const std::lock_guard lock(mutex);
      delivered.push_back(launch.cwd);
      changed.notify_all();
    });
    ASSERT_TRUE(listener);
  }

  [[nodiscard]] std::vector<std::string> wait_for(std::size_t count) {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, deadline, [&] { return delivered.size() >= count; });
    return delivered;
  }

  const std::string path = socket_path_for(unique_identifier());
  WatchedPoll poll;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> delivered;
  std::unique_ptr<Listener> listener;
};

// True when the other end has hung up on `fd` within the deadline.
bool hung_up(const Fd &fd) {
  pollfd watched{fd.get(), POLLIN, 0};
  char byte = 0;
  return ::poll(&watched, 1, static_cast<int>(std::chrono::milliseconds(deadline).count())) == 1 &&
         ::recv(fd.get(), &byte, 1, MSG_DONTWAIT) == 0;
}

bool send_text(const Fd &fd, std::string_view text) {
  return ::send(fd.get(), text.data(), text.size(), MSG_NOSIGNAL) ==
         static_cast<ssize_t>(text.size());
}

TEST_F(ListenerTest, SleepsUntilTheNextReadDeadlineWithEverySlotTaken) {
  start(2);
  const auto first = connect_to(path);
  const auto second = connect_to(path);
  ASSERT_TRUE(first && second);
  // The wake-up descriptor, the socket and both peers.
  const auto call = poll.wait_for_count(4);
  ASSERT_TRUE(call.has_value());
  EXPECT_GT(call->timeout_ms, 1000) << "a time-out of 0 turns the listener into a busy loop";
}

TEST_F(ListenerTest, ANewPeerTakesTheSlotOfTheOldestSilentOne) {
  start(2);
  const auto silent = connect_to(path);
  const auto talking = connect_to(path);
  ASSERT_TRUE(silent && talking);
  ASSERT_TRUE(send_text(talking, "/talking"));
  const auto late = connect_to(path);
  ASSERT_TRUE(late);
  EXPECT_TRUE(hung_up(silent)) << "the silent peer makes room";

  ASSERT_TRUE(send_text(late, encode_message({"/late", {"prog"}})));
  ASSERT_EQ(::shutdown(late.get(), SHUT_WR), 0);
  EXPECT_EQ(wait_for(1), (std::vector<std::string>{"/late"}));
  ASSERT_TRUE(send_text(talking, encode_message({"", {"prog"}})));
  ASSERT_EQ(::shutdown(talking.get(), SHUT_WR), 0);
  EXPECT_EQ(wait_for(2), (std::vector<std::string>{"/late", "/talking"}))
      << "the peer that had sent something kept its slot";
}

TEST_F(ListenerTest, HandsMessagesOnInTheOrderTheyArrived) {
  start(16);
  std::vector<std::string> sent;
  for (int i = 0; i < 20; ++i) {
    sent.push_back("/" + std::to_string(i));
    ASSERT_TRUE(send_message(path, encode_message({sent.back(), {"prog"}})));
  }
  EXPECT_EQ(wait_for(sent.size()), sent);
}

TEST_F(ListenerTest, AMessageEndedBeforeTheNextLaunchConnectsIsHandedOnFirst) {
  start(16);
  auto first = connect_to(path);
  ASSERT_TRUE(first && send_text(first, encode_message({"/first", {"prog"}})));
  // Read but not ended: the first peer waits in a slot.
  ASSERT_TRUE(poll.wait_for_count(3));
  poll.after_poll_of(3, [&] {
    first = Fd{};
    EXPECT_TRUE(send_message(path, encode_message({"/second", {"prog"}})));
  });
  // A peer that sends nothing wakes the listener; the first message ends and
  // the second launch comes and goes before the listener accepts either.
  const auto silent = connect_to(path);
  ASSERT_TRUE(silent);
  EXPECT_EQ(wait_for(2), (std::vector<std::string>{"/first", "/second"}));
}

// A job that waits until the test lets it go.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  void wait() {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, deadline, [&] { return open; });
  }
  void release() {
    const std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
};

TEST(HandOverWorker, RunsJobsInOrderOnOneThreadAndDropsThoseOverItsBound) {
  constexpr std::size_t max_waiting = 3;
  HandOverWorker worker(max_waiting);
  Gate gate;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<int, std::thread::id>> ran;
  const auto job = [&](int number) {
    return [&, number] {
      if (number == 0)
        gate.wait();
      const std::lock_guard lock(mutex);
      ran.emplace_back(number, std::this_thread::get_id());
      changed.notify_all();
    };
  };
  ASSERT_TRUE(worker.post(job(0)));
  // Job 0 may still be waiting in the queue: only the bound's worth more fit
  // for sure, and one more past that never does.
  std::vector<int> accepted{0};
  for (int number = 1; number <= static_cast<int>(max_waiting) + 1; ++number)
    if (worker.post(job(number)))
      accepted.push_back(number);
  EXPECT_LE(accepted.size(), max_waiting + 1);
  EXPECT_GE(accepted.size(), max_waiting);
  gate.release();

  std::unique_lock lock(mutex);
  ASSERT_TRUE(changed.wait_for(lock, deadline, [&] { return ran.size() == accepted.size(); }));
  for (std::size_t i = 0; i < ran.size(); ++i) {
    EXPECT_EQ(ran[i].first, accepted[i]);
    EXPECT_EQ(ran[i].second, ran[0].second) << "every job on the same thread";
  }
  EXPECT_NE(ran[0].second, std::this_thread::get_id());
}

} // namespace
