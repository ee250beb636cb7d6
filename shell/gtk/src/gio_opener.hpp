#pragma once

// Opens URLs with the desktop's default handler through GIO. The URL goes to
// the handler as one argument; no shell ever sees it. Safe to call from any
// thread.

#include "shell/platform.hpp"

namespace shell::gtk {

class GioOpener final : public OpenerBackend {
public:
  Result<void> open_url(std::string_view url) override;
};

} // namespace shell::gtk
