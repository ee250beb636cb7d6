#pragma once

#include <optional>
#include <string>

#include "shell/context.hpp"

namespace rvt_test {

// A context with nothing but an application identifier.
inline shell::AppContext context_for(const std::string &identifier) {
  shell::Identity identity;
  identity.identifier = identifier;
  return {std::move(identity),
          "",
          false,
          false,
          shell::Capabilities{},
          shell::WebAssetTable({}, {}, {}),
          std::nullopt,
          {}};
}

} // namespace rvt_test
