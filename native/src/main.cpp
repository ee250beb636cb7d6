#include "app_context.hpp"
#include "process_entry.hpp"
#include "run.hpp"
#include "shell/gtk/platform.hpp"

// Prepares the process, then runs on the GTK platform, given the embedded front end's font
// families.
int main() {
  radio_velmora_tray::prepare_process();
  radio_velmora_tray::run(shell::gtk::make_platform(
      {.page_font_families = radio_velmora_tray::make_web_asset_table().font_families()}));
}
