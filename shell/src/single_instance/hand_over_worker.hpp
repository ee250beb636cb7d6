#pragma once

// Runs hand-overs one after another on a single thread of its own, in the
// order they were posted, so that a burst of second launches costs one
// thread and a bounded queue instead of a thread each.

#include <cstddef>
#include <functional>
#include <memory>

namespace shell::plugins::detail {

class HandOverWorker {
public:
  using Job = std::function<void()>;

  // At most `max_waiting` jobs wait behind the running one.
  explicit HandOverWorker(std::size_t max_waiting);
  HandOverWorker(const HandOverWorker &) = delete;
  HandOverWorker &operator=(const HandOverWorker &) = delete;
  // Drops the waiting jobs. A running job is not waited for: it may be
  // waiting for the thread that ends the worker.
  ~HandOverWorker();

  // Queues `job`; false when the queue is full and the job is dropped. The
  // thread starts with the first job; the process ends with "failed to
  // spawn thread" when it cannot.
  bool post(Job job);

private:
  struct Queue;
  std::shared_ptr<Queue> queue_;
};

} // namespace shell::plugins::detail
