// The tray menu in both its views, the GtkMenu and the dbusmenu tree. Needs
// an X display: CTest runs it in a session of its own.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tray_menu.hpp"

namespace shell::gtk {
namespace {

using Kind = MenuEntryDefinition::Kind;

// One entry of each kind plus a disabled item. The fourth field is whether the entry is enabled,
// as the sensitivity checks below confirm.
std::vector<MenuEntryDefinition> sample_menu() {
  return {
      {Kind::Item, "show", "Pokaż okno", true, false},
      {Kind::Separator, "", "", true, false},
      {Kind::Check, "login", "Uruchamiaj przy starcie systemu", true, false},
      {Kind::Item, "off", "Wyłączone", false, false},
  };
}

class TrayMenuTest : public ::testing::Test {
protected:
  // Needs a display; GTK is initialised once for the whole suite.
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }

  // A fresh menu per test, with a handler that records each chosen id in order.
  void SetUp() override {
    menu_ = std::make_unique<TrayMenu>(sample_menu());
    menu_->set_activate_handler([this](const std::string &id) { chosen_.push_back(id); });
  }

  [[nodiscard]] std::vector<GtkWidget *> gtk_items() const {
    // gtk_container_get_children returns a new list the caller must free. The dbusmenu children
    // list below belongs to the item and is not freed.
    GList *children = gtk_container_get_children(GTK_CONTAINER(menu_->gtk_menu()));
    std::vector<GtkWidget *> items;
    for (GList *child = children; child != nullptr; child = child->next) {
      items.push_back(GTK_WIDGET(child->data));
    }
    g_list_free(children);
    return items;
  }

  [[nodiscard]] std::vector<DbusmenuMenuitem *> dbusmenu_items() const {
    std::vector<DbusmenuMenuitem *> items;
    for (GList *child = dbusmenu_menuitem_get_children(menu_->dbusmenu_root()); child != nullptr;
         child = child->next) {
      items.push_back(DBUSMENU_MENUITEM(child->data));
    }
    return items;
  }

  [[nodiscard]] bool gtk_checked() const {
    // Index 2 is the check entry of sample_menu; both check helpers depend on that order.
    return gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(gtk_items()[2]));
  }

  [[nodiscard]] int dbusmenu_checked() const {
    return dbusmenu_menuitem_property_get_int(dbusmenu_items()[2],
                                              DBUSMENU_MENUITEM_PROP_TOGGLE_STATE);
  }

  std::unique_ptr<TrayMenu> menu_;
  std::vector<std::string> chosen_;
};

TEST_F(TrayMenuTest, BothViewsShowTheEntriesInOrder) {
  const auto gtk = gtk_items();
  ASSERT_EQ(gtk.size(), 4U);
  EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(gtk[0])), "Pokaż okno");
  EXPECT_TRUE(GTK_IS_SEPARATOR_MENU_ITEM(gtk[1]));
  EXPECT_TRUE(GTK_IS_CHECK_MENU_ITEM(gtk[2]));
  EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(gtk[2])), "Uruchamiaj przy starcie systemu");
  EXPECT_FALSE(gtk_widget_get_sensitive(gtk[3]));
  EXPECT_TRUE(gtk_widget_get_sensitive(gtk[0]));

  const auto dbus = dbusmenu_items();
  ASSERT_EQ(dbus.size(), 4U);
  EXPECT_STREQ(dbusmenu_menuitem_property_get(dbus[0], DBUSMENU_MENUITEM_PROP_LABEL), "Pokaż okno");
  EXPECT_STREQ(dbusmenu_menuitem_property_get(dbus[1], DBUSMENU_MENUITEM_PROP_TYPE), "separator");
  EXPECT_STREQ(dbusmenu_menuitem_property_get(dbus[2], DBUSMENU_MENUITEM_PROP_TOGGLE_TYPE),
               DBUSMENU_MENUITEM_TOGGLE_CHECK);
  EXPECT_EQ(dbusmenu_checked(), DBUSMENU_MENUITEM_TOGGLE_STATE_UNCHECKED);
  EXPECT_FALSE(dbusmenu_menuitem_property_get_bool(dbus[3], DBUSMENU_MENUITEM_PROP_ENABLED));
}

TEST_F(TrayMenuTest, EntriesAreFoundByIdButNotSeparators) {
  EXPECT_NE(menu_->entry("show"), nullptr);
  EXPECT_NE(menu_->entry("login"), nullptr);
  // Separators have an empty id and are never found, and lookup is case-sensitive.
  EXPECT_EQ(menu_->entry(""), nullptr);
  EXPECT_EQ(menu_->entry("Show"), nullptr);
}

TEST_F(TrayMenuTest, ChoosingACheckEntryReportsItOnceAndLeavesTheMark) {
  gtk_menu_item_activate(GTK_MENU_ITEM(gtk_items()[2]));
  dbusmenu_menuitem_handle_event(dbusmenu_items()[2], DBUSMENU_MENUITEM_EVENT_ACTIVATED, nullptr,
                                 0);
  // Activation through either view reports the id once each, and neither toggles the mark; the
  // check state stays as the caller last set it.
  EXPECT_EQ(chosen_, (std::vector<std::string>{"login", "login"}));
  EXPECT_FALSE(gtk_checked());
  EXPECT_EQ(dbusmenu_checked(), DBUSMENU_MENUITEM_TOGGLE_STATE_UNCHECKED);
}

TEST_F(TrayMenuTest, SettingTheMarkShowsInBothViewsAndChoosesNothing) {
  // set_checked returns true for a check entry and false for a plain item, as the last line shows.
  // Changing the mark calls no handler.
  ASSERT_TRUE(menu_->entry("login")->set_checked(true));
  EXPECT_TRUE(gtk_checked());
  EXPECT_EQ(dbusmenu_checked(), DBUSMENU_MENUITEM_TOGGLE_STATE_CHECKED);
  ASSERT_TRUE(menu_->entry("login")->set_checked(false));
  EXPECT_FALSE(gtk_checked());
  EXPECT_TRUE(chosen_.empty());
  EXPECT_FALSE(menu_->entry("show")->set_checked(true));
}

TEST_F(TrayMenuTest, NewTextsShowInBothViews) {
  ASSERT_TRUE(menu_->entry("show")->set_text("Ukryj okno"));
  EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(gtk_items()[0])), "Ukryj okno");
  EXPECT_STREQ(dbusmenu_menuitem_property_get(dbusmenu_items()[0], DBUSMENU_MENUITEM_PROP_LABEL),
               "Ukryj okno");
}

TEST_F(TrayMenuTest, EntriesOutliveTheMenuAndSayItIsGone) {
  // The entry handle outlives the TrayMenu; once the menu is gone, every setter returns false.
  const auto entry = menu_->entry("login");
  menu_.reset();
  EXPECT_FALSE(entry->set_text("x"));
  EXPECT_FALSE(entry->set_checked(true));
}

} // namespace
} // namespace shell::gtk
