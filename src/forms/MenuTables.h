// The layout of the main menu and of the tree's popup menu, in order: which command goes into which menu,
// the submenus and the separators. The commands themselves (captions, hints, shortcuts, when they can run)
// are the command table's (Commands.h); the window builds its menus from both.
#pragma once

#include <span>

namespace strandel {

enum MenuFlags : unsigned {
    mfCommand = 0,
    mfSeparator = 1,
    mfSubmenu = 2,
    mfHidden = 4, // a popup entry hidden until the first section is shown
};

struct MenuDef {
    const char* parent; // component name of the menu it belongs to; "" for the menu bar
    const char* name; // the command's id, or the submenu's or separator's component name
    unsigned flags;
    const char* caption = ""; // a submenu's caption (a command's comes from the command table)
};

std::span<const MenuDef> MainMenu();
// The tree's popup menu.
std::span<const MenuDef> PopupMenu();

} // namespace strandel
