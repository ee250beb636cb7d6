#include "process_entry.hpp"
#include "run.hpp"
#include "shell/gtk/platform.hpp"

int main() {
  radio_velmora_tray::prepare_process();
  radio_velmora_tray::run(shell::gtk::make_platform());
}
