#pragma once

#include <optional>

namespace shell {

// What the event loop tells the run-event callback.
class RunEvent {
public:
  enum class Kind {
    Ready,         // the loop runs; the setup step has just run
    ExitRequested, // someone asked to exit; may be prevented
    Exit,          // the loop is about to end; plugins clean up now
  };

  RunEvent(Kind kind, std::optional<int> code) : kind_(kind), code_(code) {}

  [[nodiscard]] Kind kind() const { return kind_; }
  // The exit code of an ExitRequested or Exit event; none for an exit
  // request raised because the last window closed.
  [[nodiscard]] std::optional<int> code() const { return code_; }

  // Only meaningful on ExitRequested: the loop goes on running.
  void prevent_exit() { prevented_ = true; }
  [[nodiscard]] bool exit_prevented() const { return prevented_; }

private:
  Kind kind_;
  std::optional<int> code_;
  bool prevented_ = false;
};

} // namespace shell
