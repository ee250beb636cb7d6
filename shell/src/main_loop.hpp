#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace shell::detail {

// The GLib main loop on the default main context, run by the thread that
// becomes the application's main thread, and the hand-off of work to it.
class MainLoop {
public:
  MainLoop();
  ~MainLoop();
  MainLoop(const MainLoop &) = delete;
  MainLoop &operator=(const MainLoop &) = delete;

  // The calling thread becomes the main thread.
  void mark_main_thread();
  [[nodiscard]] bool on_main_thread() const;

  // Queues `task` for the loop (also before it runs); false once the loop
  // has ended, and the task is dropped.
  bool post(std::function<void()> task);
  // Runs `task` at once on the main thread, else posts it and waits until it
  // has run; false when it could not run because the loop has ended.
  bool run_and_wait(const std::function<void()> &task);

  // Runs `before_loop`, then the loop, on the calling thread until quit();
  // work still queued when the loop ends runs before this returns.
  void run(const std::function<void()> &before_loop);
  void quit();

  struct Queue; // the posted work, shared with the loop's sources

private:
  std::shared_ptr<Queue> queue_;
  std::atomic<std::thread::id> main_thread_;
};

} // namespace shell::detail
