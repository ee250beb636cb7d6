/*
 * Builds one menu in two views from a single list of definitions: each TrayMenuEntry makes a GTK
 * item and a dbusmenu item from its own copy of the definition, and TrayMenu appends both to its
 * GtkMenu and dbusmenu root in list order. A choice in either view runs activated(), which puts
 * back the stored check mark and then calls the menu's handler. Entries are shared pointers that
 * the shell may keep after the menu is destroyed, so the menu detaches every entry first and later
 * calls on them fail.
 */
#include "tray_menu.hpp"

#include "signal.hpp"

namespace shell::gtk {

class TrayMenuEntry final : public NativeMenuEntry {
public:
  // The handler is reached through a pointer to the menu's field, so a handler set after
  // construction is still seen.
  TrayMenuEntry(const MenuEntryDefinition &definition, const TrayMenu::ActivateHandler *on_activate)
      : definition_(definition), on_activate_(on_activate) {
    make_gtk_item();
    make_dbusmenu_item();
  }

  ~TrayMenuEntry() override { detach(); }

  TrayMenuEntry(const TrayMenuEntry &) = delete;
  TrayMenuEntry &operator=(const TrayMenuEntry &) = delete;

  Result<void> set_text(std::string_view text) override {
    // A detached entry has no items, so it reports the loss instead of touching freed widgets.
    if (!gtk_item_) {
      return fail("the menu is gone");
    }
    definition_.text = std::string(text);
    gtk_menu_item_set_label(GTK_MENU_ITEM(gtk_item_.get()), definition_.text.c_str());
    dbusmenu_menuitem_property_set(dbusmenu_item_.get(), DBUSMENU_MENUITEM_PROP_LABEL,
                                   dbusmenu_label(definition_.text).c_str());
    return {};
  }

  Result<void> set_checked(bool checked) override {
    // The kind is checked first, so a non-check entry gives this error even after the menu is
    // gone.
    if (definition_.kind != MenuEntryDefinition::Kind::Check) {
      return fail("menu entry \"" + definition_.id + "\" is not a check entry");
    }
    if (!gtk_item_) {
      return fail("the menu is gone");
    }
    definition_.checked = checked;
    show_checked();
    return {};
  }

  // Lets go of the shown items when the menu goes; the entry then only
  // reports that.
  void detach() {
    if (gtk_item_) {
      // Both items always exist together until detach, so one test covers both disconnects. A
      // second detach, as from the destructor, finds no items and only clears the pointers.
      g_signal_handlers_disconnect_by_data(gtk_item_.get(), this);
      g_signal_handlers_disconnect_by_data(dbusmenu_item_.get(), this);
    }
    gtk_item_.reset();
    dbusmenu_item_.reset();
    on_activate_ = nullptr;
  }

  [[nodiscard]] const MenuEntryDefinition &definition() const { return definition_; }
  [[nodiscard]] GtkWidget *gtk_item() const { return gtk_item_.get(); }
  [[nodiscard]] DbusmenuMenuitem *dbusmenu_item() const { return dbusmenu_item_.get(); }

private:
  void make_gtk_item() {
    switch (definition_.kind) {
    case MenuEntryDefinition::Kind::Separator:
      gtk_item_ = retain_sunk(gtk_separator_menu_item_new());
      break;
    case MenuEntryDefinition::Kind::Check:
      gtk_item_ = retain_sunk(gtk_check_menu_item_new_with_label(definition_.text.c_str()));
      break;
    case MenuEntryDefinition::Kind::Item:
      gtk_item_ = retain_sunk(gtk_menu_item_new_with_label(definition_.text.c_str()));
      break;
    }
    gtk_widget_set_sensitive(gtk_item_.get(), definition_.enabled);
    gtk_widget_show(gtk_item_.get());
    // Separators get no check mark and no activate handler.
    if (definition_.kind == MenuEntryDefinition::Kind::Separator) {
      return;
    }
    // The dbusmenu item does not exist yet, so this sets only the GTK mark; make_dbusmenu_item
    // calls it again for the dbusmenu side.
    show_checked();
    connect_signal<&TrayMenuEntry::on_gtk_activate>(gtk_item_.get(), "activate", this);
  }
  void on_gtk_activate(GtkMenuItem * /*item*/) { activated(); }

  void make_dbusmenu_item() {
    dbusmenu_item_ = GObjectPtr<DbusmenuMenuitem>(dbusmenu_menuitem_new());
    DbusmenuMenuitem *item = dbusmenu_item_.get();
    if (definition_.kind == MenuEntryDefinition::Kind::Separator) {
      dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_TYPE, "separator");
      return;
    }
    dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL,
                                   dbusmenu_label(definition_.text).c_str());
    dbusmenu_menuitem_property_set_bool(item, DBUSMENU_MENUITEM_PROP_ENABLED, definition_.enabled);
    if (definition_.kind == MenuEntryDefinition::Kind::Check) {
      dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_TOGGLE_TYPE,
                                     DBUSMENU_MENUITEM_TOGGLE_CHECK);
      show_checked();
    }
    connect_signal<&TrayMenuEntry::on_dbusmenu_activate>(
        item, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, this);
  }
  void on_dbusmenu_activate(DbusmenuMenuitem * /*item*/, guint /*timestamp*/) { activated(); }

  void show_checked() {
    if (definition_.kind != MenuEntryDefinition::Kind::Check) {
      return;
    }
    if (gtk_item_) {
      // Setting the mark activates the item again; that is no choice.
      showing_ = true;
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(gtk_item_.get()), definition_.checked);
      showing_ = false;
    }
    if (dbusmenu_item_) {
      dbusmenu_menuitem_property_set_int(dbusmenu_item_.get(), DBUSMENU_MENUITEM_PROP_TOGGLE_STATE,
                                         definition_.checked
                                             ? DBUSMENU_MENUITEM_TOGGLE_STATE_CHECKED
                                             : DBUSMENU_MENUITEM_TOGGLE_STATE_UNCHECKED);
    }
  }

  void activated() {
    if (showing_) {
      return;
    }
    // GtkCheckMenuItem flips its mark before this runs; the mark shows what
    // the program set, which it may change in the handler below.
    show_checked();
    // The pointer is null once detached, and the function is empty until a handler is set.
    if (on_activate_ != nullptr && *on_activate_) {
      (*on_activate_)(definition_.id);
    }
  }

  MenuEntryDefinition definition_;
  const TrayMenu::ActivateHandler *on_activate_;
  bool showing_ = false;
  GObjectPtr<GtkWidget> gtk_item_;
  GObjectPtr<DbusmenuMenuitem> dbusmenu_item_;
};

TrayMenu::TrayMenu(const std::vector<MenuEntryDefinition> &entries)
    : gtk_menu_(GTK_MENU(g_object_ref_sink(gtk_menu_new()))),
      dbusmenu_root_(dbusmenu_menuitem_new()) {
  for (const MenuEntryDefinition &definition : entries) {
    // Entries keep this address, which stays valid because TrayMenu can be neither copied nor
    // moved.
    auto entry = std::make_shared<TrayMenuEntry>(definition, &on_activate_);
    gtk_menu_shell_append(GTK_MENU_SHELL(gtk_menu_.get()), entry->gtk_item());
    dbusmenu_menuitem_child_append(dbusmenu_root_.get(), entry->dbusmenu_item());
    entries_.push_back(std::move(entry));
  }
}

TrayMenu::~TrayMenu() {
  // Entries the shell still holds outlive the menu.
  for (const auto &entry : entries_) {
    // Entries are detached before the widgets go, so entries the shell still holds fail their
    // calls safely rather than reaching destroyed items.
    entry->detach();
  }
  gtk_widget_destroy(GTK_WIDGET(gtk_menu_.get()));
}

std::shared_ptr<NativeMenuEntry> TrayMenu::entry(std::string_view id) {
  for (const auto &entry : entries_) {
    // Separators are never returned. With duplicate ids, the first matching entry in list order
    // wins.
    if (entry->definition().kind != MenuEntryDefinition::Kind::Separator &&
        entry->definition().id == id) {
      return entry;
    }
  }
  return nullptr;
}

void TrayMenu::set_activate_handler(ActivateHandler handler) {
  on_activate_ = std::move(handler);
}

// Each underscore is doubled, so "Save_As" becomes "Save__As". Empty text gives an empty label.
std::string dbusmenu_label(std::string_view text) {
  std::string label;
  label.reserve(text.size());
  for (const char c : text) {
    label += c;
    if (c == '_') {
      label += '_';
    }
  }
  return label;
}

} // namespace shell::gtk
