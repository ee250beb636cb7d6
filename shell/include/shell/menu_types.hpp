/*
 * Plain data that describes one menu entry, and the event that carries a chosen entry's id.
 */
#pragma once

#include <string>

namespace shell {

struct MenuEntryDefinition {
  enum class Kind { Item, Check, Separator };
  Kind kind = Kind::Item;
  std::string id;
  std::string text;
  bool enabled = true;
  bool checked = false;
};

struct MenuEvent {
  std::string id;
};

} // namespace shell
