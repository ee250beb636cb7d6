#pragma once

// Connects a GObject signal to a member function of a receiver.

#include <glib-object.h>

namespace shell {

namespace detail {

template <auto Member, class F> struct SignalTrampoline;

template <auto Member, class R, class Receiver, class... Args>
struct SignalTrampoline<Member, R (Receiver::*)(Args...)> {
  static R call(Args... args, gpointer receiver) {
    return (static_cast<Receiver *>(receiver)->*Member)(args...);
  }
};

} // namespace detail

// The member takes the signal's own arguments, the emitting instance first;
// its handler is disconnected with g_signal_handlers_disconnect_by_data(
// instance, receiver) before the receiver goes.
template <auto Member, class Receiver>
gulong connect_signal(gpointer instance, const char *signal, Receiver *receiver) {
  using Trampoline = detail::SignalTrampoline<Member, decltype(Member)>;
  return g_signal_connect(instance, signal, G_CALLBACK(&Trampoline::call), receiver);
}

} // namespace shell
