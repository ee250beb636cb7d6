/*
 * Backs HandOverWorker with a queue shared by the owner and one detached thread. post appends
 * under the mutex and starts the thread on the first job. serve then takes jobs one at a time and
 * runs each with the lock released. The thread holds its own reference to the queue, so it can
 * outlive the worker and return when it sees `stopped`.
 */
#include "hand_over_worker.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "shell/fatal.hpp"

namespace shell::plugins::detail {

struct HandOverWorker::Queue {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Job> jobs;
  std::size_t max_waiting = 0;
  bool started = false;
  bool stopped = false;

  void serve() {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return stopped || !jobs.empty(); });
      if (stopped)
        return;
      Job job = std::move(jobs.front());
      jobs.pop_front();
      // Unlocked while the job runs, so post can keep queueing meanwhile.
      lock.unlock();
      job();
      job = nullptr; // whatever the job holds goes before the next one waits
      lock.lock();
    }
  }
};

HandOverWorker::HandOverWorker(std::size_t max_waiting) : queue_(std::make_shared<Queue>()) {
  queue_->max_waiting = max_waiting;
}

HandOverWorker::~HandOverWorker() {
  const std::lock_guard lock(queue_->mutex);
  queue_->stopped = true;
  queue_->jobs.clear();
  queue_->changed.notify_all();
}

bool HandOverWorker::post(Job job) {
  const std::lock_guard lock(queue_->mutex);
  // Only waiting jobs count, since the running one was popped; with max_waiting 0, every post is
  // dropped.
  if (queue_->jobs.size() >= queue_->max_waiting)
    return false;
  queue_->jobs.push_back(std::move(job));
  queue_->changed.notify_one();
  if (!queue_->started) {
    try {
      std::thread([queue = queue_] { queue->serve(); }).detach();
    } catch (const std::system_error &) {
      fatal("failed to spawn thread");
    }
    queue_->started = true;
  }
  return true;
}

} // namespace shell::plugins::detail
