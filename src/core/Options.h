// The user's options; the field names are the keys of the settings file.
#pragma once

#include <cstdint>
#include <string>

namespace strandel {

struct TOptions {
    bool DecSize = true;      // section sizes in decimal, else 0x-hexadecimal
    bool DecOffset = false;   // section offsets in decimal
    bool DecSecType = false;  // section type numbers in decimal
    bool AbsOffset = true;    // hex view rows numbered with file offsets
    bool EnableHex = true;    // build the hex view at all
    bool LoadLastFile = false; // open the most recent file at start-up
    bool ColorBG = true;      // coloured background of the selected tree node
    bool SkipCoords = true;   // leave long per-element lists out of the value list
    std::string HexEditor;    // full path of the external hex editor
    int32_t MaxSecLength = 100; // largest body, in KB, that gets a hex view
    uint8_t MaxNumRecent = 5;   // length of the recent-files list, 3 to 25
    std::string Language;       // the window's language: "ru", "en", or empty for the system's
};

// Where the main window was when it closed: its rectangle when not maximised, whether it was maximised,
// and the panes (the tree's width, the height of the hex and data views). Width 0: none was kept.
struct TWindowPlacement {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool Maximized = false;
    int TreeWidth = 0, ViewHeight = 0;
};

} // namespace strandel
