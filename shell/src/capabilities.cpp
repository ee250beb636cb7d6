#include "shell/context.hpp"

namespace shell {

bool Capabilities::allows(std::string_view command, std::string_view window_label,
                          bool local) const {
  // Remote content is granted nothing, whatever the table says.
  if (!local)
    return false;
  const auto granted = commands.find(command);
  return granted != commands.end() && granted->second.contains(std::string(window_label));
}

} // namespace shell
