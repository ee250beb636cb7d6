/*
 * Runs a function on a separate POSIX thread with a larger stack and blocks until it finishes. The
 * process ends through shell::fatal if the thread cannot be set up.
 */
#include "context_thread.hpp"

#include <pthread.h>

#include <cstring>
#include <string>

#include "shell/fatal.hpp"

namespace radio_velmora_tray {
namespace {

[[noreturn]] void cannot_start(int error) {
  shell::fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(error));
}

void *thread_main(void *body) {
  // Linux thread names hold at most 15 bytes.
  pthread_setname_np(pthread_self(), context_thread_name);
  (*static_cast<const std::function<void()> *>(body))();
  return nullptr;
}

} // namespace

void run_on_context_thread(const std::function<void()> &body) {
  pthread_attr_t attributes;
  if (const int error = pthread_attr_init(&attributes); error != 0)
    cannot_start(error);
  if (const int error = pthread_attr_setstacksize(&attributes, context_thread_stack_size);
      error != 0)
    cannot_start(error);
  pthread_t thread;
  // The const_cast only fits pthread's void* argument; thread_main calls body through a const
  // pointer.
  const int error =
      pthread_create(&thread, &attributes, thread_main, const_cast<std::function<void()> *>(&body));
  pthread_attr_destroy(&attributes);
  if (error != 0)
    cannot_start(error);
  pthread_join(thread, nullptr);
}

} // namespace radio_velmora_tray
