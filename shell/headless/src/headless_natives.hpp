/*
 * Factories that create headless fakes bound to the shared DesktopState, plus menu_serial, which
 * recovers the state key of a menu made by make_menu.
 */
#pragma once

#include <memory>
#include <string>

#include "headless_state.hpp"

namespace shell::headless {

using StatePtr = std::shared_ptr<DesktopState>;

[[nodiscard]] std::unique_ptr<NativeWindow> make_window(StatePtr state, std::string label);
[[nodiscard]] std::unique_ptr<NativeMenu> make_menu(StatePtr state, int serial);
[[nodiscard]] int menu_serial(const NativeMenu &menu);
[[nodiscard]] std::unique_ptr<NativeTray> make_tray(StatePtr state, std::string id);
[[nodiscard]] std::shared_ptr<AutostartBackend> make_autostart_fake(StatePtr state);
[[nodiscard]] std::shared_ptr<OpenerBackend> make_opener_fake(StatePtr state);

} // namespace shell::headless
