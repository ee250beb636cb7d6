#pragma once

#include "shell/app.hpp"
#include "shell/menu_types.hpp"
#include "shell/tray_types.hpp"

namespace radio_velmora_tray {

// Pointer events on the tray icon: a left click toggles the popup, a left
// double click toggles playback, resting on the icon shows the hover card
// after a delay and leaving it hides the card after a shorter one.
void on_tray_icon_event(const shell::AppHandle &app, const shell::TrayIconEvent &event);

// One action per tray menu entry id.
void on_tray_menu_event(const shell::AppHandle &app, const shell::MenuEvent &event);

} // namespace radio_velmora_tray
