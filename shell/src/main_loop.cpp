/*
 * Wraps a GLib main loop with a task queue, so any thread can hand work to the main thread. post
 * queues a task under a mutex and attaches one idle source for it; each source holds a shared_ptr
 * to the queue, keeping it alive until the source is freed. run marks the calling thread as main,
 * runs the loop, then closes the queue and drains what is left. Once the queue is closed, post
 * fails and run_and_wait returns false instead of waiting.
 */
#include "main_loop.hpp"

#include <glib.h>

#include <condition_variable>
#include <deque>
#include <mutex>

namespace shell::detail {

struct MainLoop::Queue {
  std::mutex mutex;
  std::deque<std::function<void()>> tasks;
  bool ended = false;
  GMainLoop *loop = g_main_loop_new(nullptr, FALSE);

  ~Queue() { g_main_loop_unref(loop); }

  // One idle source per posted task; a source whose task was already run by
  // the final drain finds the queue empty.
  bool run_one() {
    std::function<void()> task;
    {
      const std::lock_guard lock(mutex);
      if (tasks.empty())
        return false;
      task = std::move(tasks.front());
      tasks.pop_front();
    }
    // The task runs outside the lock, so it can post further tasks without deadlocking.
    task();
    return true;
  }
};

namespace {
gboolean run_posted(gpointer data) {
  // The source removes itself after one call, and free_posted then deletes the heap shared_ptr.
  static_cast<std::shared_ptr<MainLoop::Queue> *>(data)->get()->run_one();
  return G_SOURCE_REMOVE;
}
void free_posted(gpointer data) {
  delete static_cast<std::shared_ptr<MainLoop::Queue> *>(data);
}
} // namespace

MainLoop::MainLoop() : queue_(std::make_shared<Queue>()) {}

MainLoop::~MainLoop() = default;

void MainLoop::mark_main_thread() {
  main_thread_.store(std::this_thread::get_id());
}

bool MainLoop::on_main_thread() const {
  return main_thread_.load() == std::this_thread::get_id();
}

bool MainLoop::post(std::function<void()> task) {
  {
    const std::lock_guard lock(queue_->mutex);
    if (queue_->ended)
      return false;
    queue_->tasks.push_back(std::move(task));
  }
  GSource *source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  // This heap copy keeps the Queue alive even if the MainLoop is destroyed before the source
  // fires.
  g_source_set_callback(source, run_posted, new std::shared_ptr<Queue>(queue_), free_posted);
  g_source_attach(source, nullptr);
  g_source_unref(source);
  return true;
}

bool MainLoop::run_and_wait(const std::function<void()> &task) {
  if (on_main_thread()) {
    task();
    return true;
  }
  struct Done {
    std::mutex mutex;
    std::condition_variable cv;
    bool flag = false;
  };
  auto done = std::make_shared<Done>();
  // Capturing task by reference holds up because this call blocks below until the task has run.
  const bool posted = post([&task, done] {
    task();
    const std::lock_guard lock(done->mutex);
    done->flag = true;
    done->cv.notify_all();
  });
  if (!posted)
    return false;
  std::unique_lock lock(done->mutex);
  // The predicate covers spurious wakeups and a notify that comes before the wait starts.
  done->cv.wait(lock, [&] { return done->flag; });
  return true;
}

void MainLoop::run(const std::function<void()> &before_loop) {
  mark_main_thread();
  GMainContext *context = g_main_context_default();
  // The default context is released at the end only if this thread acquired it here.
  const bool acquired = g_main_context_acquire(context) != FALSE;
  // The thread is already marked as main here, so run_and_wait and on_main_thread work inline
  // inside before_loop.
  before_loop();
  g_main_loop_run(queue_->loop);
  {
    const std::lock_guard lock(queue_->mutex);
    // post checks ended under the same mutex, so no task can join the queue once the drain below
    // begins.
    queue_->ended = true;
  }
  // Accepted work still runs, so that no caller waits forever.
  while (queue_->run_one()) {
  }
  if (acquired)
    g_main_context_release(context);
}

void MainLoop::quit() {
  // This only stops g_main_loop_run; run then closes the queue and drains it.
  g_main_loop_quit(queue_->loop);
}

} // namespace shell::detail
