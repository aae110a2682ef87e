// The entries of the main menu and of the tree's popup menu, in order: component name, caption, shortcut
// and flags. The window builds its menus from these tables.
#pragma once

#include <span>

namespace strandel {

enum MenuFlags : unsigned { mfDefault = 1, mfSeparator = 2, mfSubmenu = 4 };

struct MenuDef {
    const char* parent; // component name of the menu it belongs to; "" for the menu bar
    const char* name;
    const char* caption;
    const char* shortcut; // several are separated by ';'
    unsigned flags;
};

std::span<const MenuDef> MainMenu();
// The tree's popup menu.
std::span<const MenuDef> PopupMenu();

} // namespace strandel
