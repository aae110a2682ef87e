// Finding sections by type: Find section asks for a type and selects the first section of it, Find next
// section selects the next one after the selection of the selected section's type. The selection carries
// the search from one command to the next; the outcome is a status text.
#pragma once

#include "App.h"

namespace strandel {

// ask: Find section (asks for the type, starts at the top); else Find next section.
void FindSectionOfType(TApp& app, bool ask);
inline void FindSection1Click(TApp& app) { FindSectionOfType(app, true); }
inline void FindNextSection1Click(TApp& app) { FindSectionOfType(app, false); }

} // namespace strandel
